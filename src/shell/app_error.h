// The error that ends the program: a failed start of the window layer or of the application.
// main prints it as "Error: " and its diagnostic form and exits with status 1.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// What a failed start is known to lack, so that main can tell the person what to do about it
// (shell/startup_hint.h). None: no advice beyond the error itself.
enum class StartupFault : uint8_t {
  None,
  NoDisplay,         // neither a Wayland nor an X11 display is named
  NoCompositor,      // Wayland was chosen and no compositor answers
  NoX11Server,       // X11 was chosen and its display does not answer
  NoGraphicsDriver,  // EGL cannot be started, or cannot draw to the window
};

struct AppError {
  std::string diagnostic;  // the debug form, printed after "Error: "
  StartupFault fault = StartupFault::None;

  // An error built from a text: its diagnostic form is the text quoted, with quotes,
  // backslashes and control characters escaped.
  static AppError from_text(const std::string& text, StartupFault fault = StartupFault::None);
};

// "Error: {diagnostic}\n", the last line of a failed run on standard error.
std::string exit_error_line(const AppError& error);

}  // namespace tavrin
