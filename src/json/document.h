// The three readers of a whole document, built from one read function written against both
// sources (record.h): `read(src, out) -> bool` for `auto& src`.
//
//   read_json_text  (text, check_utf8 = false): JSON text known to be valid UTF-8
//   read_json_text  (bytes, check_utf8 = true): JSON bytes, invalid UTF-8 in strings refused
//   read_json_value (value):                    a parsed JsonValue
//
// The text readers take exactly one value, optionally surrounded by white space.
#pragma once

#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/walker.h"

namespace tavrin::json {

template <class T, class ReadFn>
Result<T, JsonError> read_json_text(std::string_view input, bool check_utf8, ReadFn&& read) {
  Reader reader(input, check_utf8);
  T out{};
  if (!read(reader, out) || !reader.finish()) return make_error(reader.take_error());
  return out;
}

template <class T, class ReadFn>
Result<T, JsonError> read_json_value(const JsonValue& value, ReadFn&& read) {
  ValueWalker walker(value);
  T out{};
  if (!read(walker, out)) return make_error(walker.take_error());
  return out;
}

// The usual case: a record described by Record<T>.
struct ReadRecord {
  template <class Src, class T>
  bool operator()(Src& src, T& out) const {
    return src.read_record(out);
  }
};

}  // namespace tavrin::json
