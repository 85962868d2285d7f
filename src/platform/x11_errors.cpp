/*
 * Formats an X protocol error as one German line and writes it to standard error. Xlib calls the
 * handler with the error, and the wording is kept in a function of its own that needs no display.
 */
#include "platform/x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace tavrin::platform {
namespace {

int log_x11_error(Display* display, XErrorEvent* error) {
  // XGetErrorText only looks the code up: it sends no request, which a handler must not.
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  const std::string line =
      x11_error_line(text, error->error_code, error->request_code, error->minor_code, error->resourceid);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Xlib ignores the value; returning at all is what lets the process continue.
  return 0;
}

}  // namespace

void install_x11_error_handler() { XSetErrorHandler(log_x11_error); }

std::string x11_error_line(const std::string& description, int error_code, int request_code, int minor_code,
                           unsigned long resource) {
  char line[512];
  // snprintf cuts at 511 characters and always terminates; an empty description becomes a question
  // mark.
  std::snprintf(line, sizeof line, "[X11] Fehler des X-Servers übergangen: %s (Fehler %d, Anfrage %d.%d, Ressource 0x%lx)\n",
                description.empty() ? "?" : description.c_str(), error_code, request_code, minor_code, resource);
  return line;
}

}  // namespace tavrin::platform
