/*
 * Words a JSON error for display, with the position only when there is one, and for debugging,
 * where 0 and 0 appear too.
 */
#include "json/error.h"

#include "base/io_error.h"

namespace tavrin {

std::string JsonError::display() const {
  if (!has_position()) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string JsonError::debug() const {
  return "Error(" + debug_quote(message) + ", line: " + std::to_string(line) +
         ", column: " + std::to_string(column) + ")";
}

}  // namespace tavrin
