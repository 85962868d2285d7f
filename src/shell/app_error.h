// The error that ends the program: a failed start of the window layer or of the application.
// main prints it as "Error: " and its diagnostic form and exits with status 1.
#pragma once

#include <string>

namespace tavrin {

struct AppError {
  std::string diagnostic;  // the debug form, printed after "Error: "

  // An error built from a text: its diagnostic form is the text quoted, with quotes,
  // backslashes and control characters escaped.
  static AppError from_text(const std::string& text);
};

// "Error: {diagnostic}\n", the last line of a failed run on standard error.
std::string exit_error_line(const AppError& error);

}  // namespace tavrin
