// Small JSON helpers the tests of the JSON engine and of the record readers share: the written
// forms of a float and a double, and the error text of parsing a document ("ok" without one).
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"

namespace tavrin::test {

inline std::string f32(float v) {
  std::string s;
  append_json_f32(s, v);
  return s;
}

inline std::string f64(double v) {
  std::string s;
  append_json_f64(s, v);
  return s;
}

inline std::string parse_error(std::string_view doc) {
  const auto r = parse_json_value(doc);
  return r.ok() ? "ok" : r.error().display();
}

}  // namespace tavrin::test
