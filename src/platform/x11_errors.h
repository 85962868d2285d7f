// Errors of the X server on any of the program's display connections (SDL's, its wake-up
// connection, the clipboard's). Xlib's own handler ends the process at the first one; a
// request that names a window gone meanwhile (a client that asked for the clipboard and quit,
// the program's own window at its end) is no reason for that. The handler installed here writes
// one line to standard error and lets the program go on.
#pragma once

#include <string>

namespace tavrin::platform {

// Installs the handler for the whole process; before SDL opens its connections, so that SDL's
// handler passes errors on to it and puts it back when SDL closes them.
void install_x11_error_handler();

// The line the handler writes for an error: its name (as Xlib describes the code), the request's
// major and minor opcode and the resource it named.
std::string x11_error_line(const std::string& description, int error_code, int request_code, int minor_code,
                           unsigned long resource);

}  // namespace tavrin::platform
