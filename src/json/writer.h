// The JSON writer: compact (no white space) or pretty (two blanks per level), with the
// number and string forms of the program's files.
//
// Numbers: integers in decimal; floats as the shortest decimal that reads back to the same
// value at their width (an f32 is formatted from its f32 value, never widened), positional
// when the decimal exponent E of the first digit lies in -6..12 (f32) or -5..15 (f64), an
// integral value with ".0" (2100.0), otherwise scientific with a signed exponent (1e+13,
// 1.5e-7). Strings: quote and backslash escaped, \b \f \n \r \t, other controls as \u00xx,
// everything else unescaped UTF-8.
//
// Whatever it is given, the writer emits only what the readers accept:
//   - a non-finite float (JSON has no form for it) becomes the largest finite value of the
//     same width and sign for an infinity, and 0.0 for NaN;
//   - a string that is not valid UTF-8 has each invalid sequence replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class JsonWriter {
 public:
  enum class Layout : uint8_t { Compact, Pretty };

  explicit JsonWriter(Layout layout = Layout::Compact) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the current object; exactly one value follows.
  void key(std::string_view name);

  void write_null();
  void write_bool(bool v);
  void write_u64(uint64_t v);
  void write_i64(int64_t v);
  void write_f32(float v);
  void write_f64(double v);
  void write_string(std::string_view v);
  // A value that a compact writer produced before (one whole JSON value, taken as it is), as
  // the next value: lets a caller keep the bytes of a part that did not change. Compact layout
  // only, since pretty bytes depend on the depth they were written at.
  void write_serialized(std::string_view value);
  // The output, to which the caller appends one whole compact JSON value itself as the next
  // value (a long array of records made in one go). Compact layout only.
  std::string& raw_value();

  // Room for `bytes` of output, for a caller that knows about how long the text will be.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  Layout layout() const { return layout_; }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  struct Level {
    bool empty = true;
  };
  // Separator and line break before an array element; nothing after a key.
  void begin_value();
  void newline_indent(size_t depth);

  Layout layout_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// The number and string forms alone, appended to `out`.
void append_json_f32(std::string& out, float v);
void append_json_f64(std::string& out, double v);
void append_json_string(std::string& out, std::string_view s);

}  // namespace tavrin
