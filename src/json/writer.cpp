#include "json/writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/text.h"

namespace tavrin {

namespace {

// Lays out the shortest digits of a finite value. `sci` is the scientific form of
// std::to_chars ("-1.5e-07", "5e+00"); positional is used for exponents lo..hi. The number is
// put together on the stack and appended at once: a page file is mostly numbers.
void append_layout(std::string& out, const char* sci, size_t n, int lo, int hi) {
  char buf[64];  // at most a sign, 17 digits, 15 zeros, a point and ".0"
  char* o = buf;
  size_t i = 0;
  if (sci[0] == '-') {
    *o++ = '-';
    i = 1;
  }
  char digits[32];
  size_t nd = 0;
  size_t k = i;
  for (; k < n && sci[k] != 'e'; ++k) {
    if (sci[k] != '.') digits[nd++] = sci[k];
  }
  int exp = 0;
  const char* e = sci + k + 1;
  const bool negative = *e == '-';
  for (++e; e < sci + n; ++e) exp = exp * 10 + (*e - '0');
  if (negative) exp = -exp;
  const auto put = [&o](const char* from, size_t count) {
    std::memcpy(o, from, count);
    o += count;
  };
  if (digits[0] == '0') {  // zero has no exponent of its own
    put("0.0", 3);
  } else if (exp >= lo && exp <= hi) {
    if (exp >= 0) {
      const size_t int_len = static_cast<size_t>(exp) + 1;
      if (nd <= int_len) {
        put(digits, nd);
        o = std::fill_n(o, int_len - nd, '0');
        put(".0", 2);
      } else {
        put(digits, int_len);
        *o++ = '.';
        put(digits + int_len, nd - int_len);
      }
    } else {
      put("0.", 2);
      o = std::fill_n(o, static_cast<size_t>(-exp - 1), '0');
      put(digits, nd);
    }
  } else {
    *o++ = digits[0];
    if (nd > 1) {
      *o++ = '.';
      put(digits + 1, nd - 1);
    }
    *o++ = 'e';
    *o++ = exp < 0 ? '-' : '+';
    o = std::to_chars(o, buf + sizeof buf, std::abs(exp)).ptr;
  }
  out.append(buf, static_cast<size_t>(o - buf));
}

// JSON has no form for NaN or infinities, and the readers refuse null in number fields; so
// that every file written reads back, a non-finite value is written as the nearest finite
// one. This is the one place where that happens.
template <typename F>
F finite_for_json(F v) {
  if (std::isnan(v)) return F(0);
  if (std::isinf(v)) return v < 0 ? std::numeric_limits<F>::lowest() : std::numeric_limits<F>::max();
  return v;
}

const char kHex[] = "0123456789abcdef";

// Printable ASCII without quote or backslash: written between quotes as it is.
bool is_plain_text(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  });
}

}  // namespace

void append_json_f32(std::string& out, float v) {
  v = finite_for_json(v);
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  append_layout(out, buf, static_cast<size_t>(r.ptr - buf), -6, 12);
}

void append_json_f64(std::string& out, double v) {
  v = finite_for_json(v);
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  append_layout(out, buf, static_cast<size_t>(r.ptr - buf), -5, 15);
}

void append_json_string(std::string& out, std::string_view s) {
  // Member names and most texts are printable ASCII with nothing to escape: copied at once.
  if (is_plain_text(s)) {
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return;
  }
  if (!is_valid_utf8(s)) {
    append_json_string(out, utf8_lossy(s));
    return;
  }
  out.push_back('"');
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

void JsonWriter::newline_indent(size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void JsonWriter::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  if (layout_ == Layout::Pretty) newline_indent(levels_.size());
}

void JsonWriter::key(std::string_view name) {
  assert(!levels_.empty() && !after_key_);
  Level& level = levels_.back();
  const bool first = level.empty;
  level.empty = false;
  after_key_ = true;
  // The compact form of a short plain name, separator to colon, in one append.
  char buf[40];
  if (layout_ == Layout::Compact && name.size() + 4 <= sizeof buf && is_plain_text(name)) {
    char* o = buf;
    if (!first) *o++ = ',';
    *o++ = '"';
    o = std::copy(name.begin(), name.end(), o);
    *o++ = '"';
    *o++ = ':';
    out_.append(buf, static_cast<size_t>(o - buf));
    return;
  }
  if (!first) out_.push_back(',');
  if (layout_ == Layout::Pretty) newline_indent(levels_.size());
  append_json_string(out_, name);
  out_ += layout_ == Layout::Pretty ? ": " : ":";
}

void JsonWriter::begin_object() {
  begin_value();
  out_.push_back('{');
  levels_.push_back(Level{});
}

void JsonWriter::end_object() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (layout_ == Layout::Pretty && !empty) newline_indent(levels_.size());
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  begin_value();
  out_.push_back('[');
  levels_.push_back(Level{});
}

void JsonWriter::end_array() {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (layout_ == Layout::Pretty && !empty) newline_indent(levels_.size());
  out_.push_back(']');
}

void JsonWriter::write_null() {
  begin_value();
  out_ += "null";
}

void JsonWriter::write_bool(bool v) {
  begin_value();
  out_ += v ? "true" : "false";
}

void JsonWriter::write_u64(uint64_t v) {
  begin_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, static_cast<size_t>(r.ptr - buf));
}

void JsonWriter::write_i64(int64_t v) {
  begin_value();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, static_cast<size_t>(r.ptr - buf));
}

void JsonWriter::write_f32(float v) {
  begin_value();
  append_json_f32(out_, v);
}

void JsonWriter::write_f64(double v) {
  begin_value();
  append_json_f64(out_, v);
}

void JsonWriter::write_string(std::string_view v) {
  begin_value();
  append_json_string(out_, v);
}

std::string& JsonWriter::raw_value() {
  assert(layout_ == Layout::Compact);
  begin_value();
  return out_;
}

void JsonWriter::write_serialized(std::string_view value) {
  assert(layout_ == Layout::Compact);
  begin_value();
  out_.append(value);
}

}  // namespace tavrin
