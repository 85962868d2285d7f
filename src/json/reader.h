// The pull reader over JSON text or bytes: one of the two sources of record descriptions
// (record.h). It reads straight from the input, with no tree in between.
//
// Errors carry a position: line from 1, column = bytes of that line up to and including the
// byte at which the error was found (0 when the input ended at the start of a line). A syntax
// error is placed where it is found. An error of a typed read (wrong type, missing field, ...)
// is placed when the value or record it belongs to has been read as far as it goes: after a
// scalar, after the closing bracket of a record or array.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/messages.h"
#include "json/record.h"
#include "json/value.h"

namespace tavrin::json {

class Reader {
 public:
  // `check_utf8`: refuse invalid UTF-8 inside strings ("invalid unicode code point"); off for
  // text that is already known to be valid UTF-8.
  Reader(std::string_view input, bool check_utf8);

  // ---- the source operations (record.h) ----
  bool read_u8(uint8_t& out);
  bool read_u32(uint32_t& out);
  bool read_u64(uint64_t& out);
  bool read_f32(float& out);
  bool read_f64(double& out);
  bool read_bool(bool& out);
  bool read_string(std::string& out);
  bool read_option(bool& present);
  template <class T> bool read_record(T& out);
  template <class T> bool read_variant_record(T& out) { return read_record(out); }
  template <class F> bool read_list(F&& element);
  template <class F> bool read_fixed(size_t n, std::string_view expecting, F&& element);
  bool read_unit_enum(EnumNames names, uint8_t& index);
  template <class F> bool read_struct_enum(EnumNames names, F&& variant);
  // A JSON object of any keys; entry(src, key) reads each value. A later key does not
  // replace an earlier one here: the caller decides.
  template <class F> bool read_map(F&& entry);

  // ---- whole documents ----
  // One JSON value into a tree.
  bool parse_value(JsonValue& out) { return parse_any(&out); }
  // After the value only white space may follow ("trailing characters").
  bool finish();

  const JsonError& error() const { return error_; }
  JsonError take_error() { return std::move(error_); }

 private:
  static constexpr int kEof = -1;

  // Skips white space and returns the next byte without taking it, or kEof.
  int peek_ws();
  int peek_byte() const { return pos_ < len_ ? static_cast<unsigned char>(data_[pos_]) : kEof; }

  // Errors. fail_here: at the current position; fail_peek: including the next byte;
  // fail_typed: without position yet, placed later by fix_position.
  bool fail_at(Syntax code, size_t index);
  void place_error(size_t index);
  bool fail_here(Syntax code) { return fail_at(code, pos_); }
  bool fail_peek(Syntax code) { return fail_at(code, pos_ < len_ ? pos_ + 1 : len_); }
  bool fail_typed(std::string message);
  void fix_position();
  // The "invalid type" error for the value at the current byte (the value is read first).
  bool fail_invalid_type(std::string_view expected);

  bool enter_nested();
  void leave_nested() { ++remaining_depth_; }

  bool parse_ident(const char* rest);
  bool parse_string(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool decode_hex(uint32_t& out);
  // A number starting at the current byte (after a '-' for a negative one). With `value`
  // null the number is only checked for syntax, as for a skipped value.
  bool scan_number(bool positive, JsonNumber* value);
  bool read_number(JsonNumber& out, std::string_view expected);
  bool read_unsigned(uint64_t& out, uint64_t max, std::string_view expected);
  // The value at the current position into `out`, or skipped when `out` is null.
  bool parse_any(JsonValue* out);

  int step_error(Syntax code) {
    fail_peek(code);
    return -1;
  }
  // Array steps: 1 an element follows, 0 the array ends here (']' not taken), -1 an error.
  int seq_next(bool& first);
  bool end_seq();
  // Object steps: 1 a key was read into `key`, 0 the object ends here, -1 an error.
  int map_next_key(bool& first, std::string_view& key);
  bool parse_colon();
  bool end_map();
  // The close of an array or object is looked at even after an error inside it, since that
  // decides where an error without position is placed; the first error is kept.
  bool close_seq(bool ok);
  bool close_map(bool ok);
  // The closing brace of an enum written as an object.
  bool close_enum_object();
  // The name of a variant, as a string.
  bool read_variant_name(EnumNames names, uint8_t& index);

  template <class T> bool record_object(T& out);
  template <class T> bool record_array(T& out);

  const char* data_;
  size_t len_;
  size_t pos_ = 0;
  int remaining_depth_ = kMaxNesting + 1;
  bool check_utf8_;
  std::string scratch_;
  JsonError error_;
};

// ---- templates ----

template <class T>
bool Reader::read_record(T& out) {
  const int c = peek_ws();
  if (c == '{' || c == '[') {
    if (!enter_nested()) return false;
    ++pos_;
    bool ok = c == '{' ? record_object(out) : record_array(out);
    leave_nested();
    ok = c == '{' ? close_map(ok) : close_seq(ok);
    if (!ok) fix_position();
    return ok;
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_invalid_type(Record<T>::kExpecting);
}

template <class T>
bool Reader::record_object(T& out) {
  using R = Record<T>;
  uint32_t seen = 0;
  bool first = true;
  std::string_view key;
  for (;;) {
    const int more = map_next_key(first, key);
    if (more < 0) return false;
    if (more == 0) break;
    const int f = field_index(R::kFields, key);
    if (f >= 0) {
      const uint32_t bit = 1u << f;
      if (seen & bit) return fail_typed(duplicate_field(R::kFields[f].name));
      seen |= bit;
      if (!parse_colon()) return false;
      if (!R::read_field(*this, f, out)) return false;
    } else {
      if (!parse_colon()) return false;
      if (!parse_any(nullptr)) return false;
    }
  }
  const int missing = first_missing_required(R::kFields, seen);
  if (missing >= 0) return fail_typed(missing_field(R::kFields[missing].name));
  return true;
}

template <class T>
bool Reader::record_array(T& out) {
  using R = Record<T>;
  constexpr size_t n = std::size(R::kFields);
  bool first = true;
  bool ended = false;
  for (size_t i = 0; i < n; ++i) {
    if (!ended) {
      const int more = seq_next(first);
      if (more < 0) return false;
      ended = more == 0;
    }
    if (ended) {
      if (R::kFields[i].need == Need::Required) {
        return fail_typed(invalid_length(i, expecting_with_length(R::kExpecting, n)));
      }
      continue;
    }
    if (!R::read_field(*this, static_cast<int>(i), out)) return false;
  }
  return true;
}

template <class F>
bool Reader::read_map(F&& entry) {
  const int c = peek_ws();
  if (c == '{') {
    if (!enter_nested()) return false;
    ++pos_;
    bool ok = true;
    bool first = true;
    std::string_view key;
    for (;;) {
      const int more = map_next_key(first, key);
      if (more <= 0) {
        ok = more == 0;
        break;
      }
      const std::string owned(key);
      if (!parse_colon() || !entry(*this, owned)) {
        ok = false;
        break;
      }
    }
    leave_nested();
    ok = close_map(ok);
    if (!ok) fix_position();
    return ok;
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_invalid_type("a map");
}

template <class F>
bool Reader::read_list(F&& element) {
  const int c = peek_ws();
  if (c == '[') {
    if (!enter_nested()) return false;
    ++pos_;
    bool ok = true;
    bool first = true;
    for (;;) {
      const int more = seq_next(first);
      if (more <= 0) {
        ok = more == 0;
        break;
      }
      if (!element(*this)) {
        ok = false;
        break;
      }
    }
    leave_nested();
    ok = close_seq(ok);
    if (!ok) fix_position();
    return ok;
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_invalid_type("a sequence");
}

template <class F>
bool Reader::read_fixed(size_t n, std::string_view expecting, F&& element) {
  const int c = peek_ws();
  if (c == '[') {
    if (!enter_nested()) return false;
    ++pos_;
    bool ok = true;
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
      const int more = seq_next(first);
      if (more < 0) {
        ok = false;
        break;
      }
      if (more == 0) {
        ok = fail_typed(invalid_length(i, expecting));
        break;
      }
      if (!element(*this)) {
        ok = false;
        break;
      }
    }
    leave_nested();
    ok = close_seq(ok);
    if (!ok) fix_position();
    return ok;
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_invalid_type(expecting);
}

template <class F>
bool Reader::read_struct_enum(EnumNames names, F&& variant) {
  const int c = peek_ws();
  if (c == '{') {
    if (!enter_nested()) return false;
    ++pos_;
    uint8_t index = 0;
    if (!read_variant_name(names, index)) return false;
    if (!parse_colon()) return false;
    if (!variant(*this, index)) return false;
    leave_nested();
    return close_enum_object();
  }
  if (c == '"') {
    uint8_t index = 0;
    if (!read_variant_name(names, index)) return false;
    // Every variant has fields, so a bare name cannot stand for one.
    return fail_typed(invalid_type("unit variant", "struct variant"));
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_peek(Syntax::ExpectedSomeValue);
}

}  // namespace tavrin::json
