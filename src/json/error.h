// The error of the JSON readers: a message and, for readers of text or bytes, where reading
// stopped (line counted from 1; both 0 when there is no position).
#pragma once

#include <cstddef>
#include <string>

namespace tavrin {

struct JsonError {
  std::string message;
  size_t line = 0;
  size_t column = 0;

  bool has_position() const { return line != 0; }
  // The message, followed by " at line {line} column {column}" when there is a position.
  std::string display() const;
  // Error("message", line: 1, column: 5)
  std::string debug() const;
};

}  // namespace tavrin
