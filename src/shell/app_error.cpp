/*
 * Builds start-up errors by quoting their text once, so the exit line appends the diagnostic
 * unchanged.
 */
#include "shell/app_error.h"

#include "base/io_error.h"

namespace tavrin {

AppError AppError::from_text(const std::string& text, StartupFault fault) {
  return AppError{debug_quote(text), fault};
}

std::string exit_error_line(const AppError& error) { return "Error: " + error.diagnostic + "\n"; }

}  // namespace tavrin
