/*
 * Reads JSON straight from a borrowed run of bytes, moving one position forward and building a
 * tree only where parse_any is given a node. Typed reads skip white space, take one value and
 * return false on failure, with the cause in error_. Arrays and objects are walked with seq_next
 * or map_next_key until 0, then close_seq or close_map takes the bracket. fail_at places syntax
 * errors at once; fail_typed leaves the position open for fix_position. Strings with escapes share
 * one scratch buffer, so such a view lasts until the next string is parsed.
 */
#include "json/reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/text.h"

namespace tavrin::json {

namespace {

// Takes an int so that both a plain char and a peeked value fit; a char that is negative for a
// non-ASCII byte falls outside the range.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end the plain run of a string: the quote, the backslash and control characters.
struct StringStops {
  // Indexed by the unsigned byte. Bytes from 0x80 up do not stop the run, so UTF-8 text passes
  // through whole.
  bool stop[256] = {};
  constexpr StringStops() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StringStops kStringStops;

// The decimal exponent of the first significant digit of a valid number literal that the
// float conversion found out of range: above zero it overflowed, otherwise it underflowed.
int64_t leading_decimal_exponent(std::string_view lit) {
  size_t i = 0;
  if (lit[i] == '-') ++i;
  int64_t int_digits = 0;
  int64_t frac_zeros = 0;
  // A valid literal has a leading zero only as its sole integer digit, so the first digit tells
  // whether the integer part is zero.
  bool int_nonzero = lit[i] != '0';
  while (i < lit.size() && is_digit(lit[i])) {
    ++int_digits;
    ++i;
  }
  if (i < lit.size() && lit[i] == '.') {
    ++i;
    while (i < lit.size() && lit[i] == '0') {
      ++frac_zeros;
      ++i;
    }
    while (i < lit.size() && is_digit(lit[i])) ++i;
  }
  int64_t exp = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    bool neg = false;
    if (lit[i] == '+' || lit[i] == '-') neg = lit[i++] == '-';
    while (i < lit.size() && is_digit(lit[i])) {
      // Once the exponent reaches 2^40 further digits are dropped, which keeps the multiplication
      // within 64 bits and still leaves the sign of the sum clear for ordinary literals.
      if (exp < (int64_t{1} << 40)) exp = exp * 10 + (lit[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  // 123 has its first significant digit at exponent 2, 0.05 at -2 (one zero after the point). With
  // the written exponent added, 123e400 gives 402.
  const int64_t lead = int_nonzero ? int_digits - 1 : -(frac_zeros + 1);
  return lead + exp;
}

}  // namespace

// One element takes the singular; 0 and 2 both read "elements".
std::string expecting_with_length(std::string_view expecting, size_t count) {
  std::string s(expecting);
  s += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return s;
}

// Keeps the pointer and length, not a copy: the input must outlive the reader and the views it
// hands out.
Reader::Reader(std::string_view input, bool check_utf8)
    : data_(input.data()), len_(input.size()), check_utf8_(check_utf8) {}

// Consumes the white space but not the byte it returns, so a second call gives the same answer.
// The result is the unsigned byte, or kEof at the end.
int Reader::peek_ws() {
  while (pos_ < len_) {
    const char c = data_[pos_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++pos_;
      continue;
    }
    return static_cast<unsigned char>(c);
  }
  return kEof;
}

void Reader::place_error(size_t index) {
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < index; ++i) {
    if (data_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error_.line = line;
  error_.column = index - line_start;
}

bool Reader::fail_at(Syntax code, size_t index) {
  error_.message = syntax_text(code);
  place_error(index);
  return false;
}

bool Reader::fail_typed(std::string message) {
  error_.message = std::move(message);
  error_.line = 0;
  error_.column = 0;
  return false;
}

// An error already placed keeps its position, so the innermost one survives when outer levels call
// this too.
void Reader::fix_position() {
  if (!error_.has_position()) place_error(pos_);
}

// The counter is lowered before the test, so a start of 3 admits two levels and refuses the third.
// This bounds the recursion of parse_any.
bool Reader::enter_nested() {
  if (--remaining_depth_ == 0) return fail_peek(Syntax::RecursionLimitExceeded);
  return true;
}

// Expects the position on the value's first byte. A scalar is read through so that the message can
// name it: `true` for a u8 gives "invalid type: boolean `true`, expected u8". If the scalar is
// itself malformed, its syntax error is reported instead.
bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_byte()) {
    case 'n':
      ++pos_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!parse_ident("rue")) return false;
      found = unexpected_bool(true);
      break;
    case 'f':
      ++pos_;
      if (!parse_ident("alse")) return false;
      found = unexpected_bool(false);
      break;
    case '-': {
      ++pos_;
      JsonNumber n;
      if (!scan_number(false, &n)) return false;
      found = unexpected_number(n);
      break;
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      JsonNumber n;
      if (!scan_number(true, &n)) return false;
      found = unexpected_number(n);
      break;
    }
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string(s)) return false;
      found = unexpected_string(s);
      break;
    }
    // Containers are named by their bracket and not read, so the error is placed before it.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: return fail_peek(Syntax::ExpectedSomeValue);
  }
  fail_typed(invalid_type(found, expected));
  fix_position();
  return false;
}

// The caller has taken the first letter. A mismatching byte is consumed before the failure; what
// follows a complete word is not checked here but by whatever reads next.
bool Reader::parse_ident(const char* rest) {
  for (const char* p = rest; *p; ++p) {
    if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingValue);
    if (data_[pos_++] != *p) return fail_here(Syntax::ExpectedSomeIdent);
  }
  return true;
}

// Starts after the opening quote; leaves the position after the closing quote. The result
// points into the input when the string has no escapes, otherwise into the scratch buffer.
bool Reader::parse_string(std::string_view& out) {
  size_t start = pos_;
  bool copied = false;
  // Ends the life of a view into the buffer from an earlier call; keys and names must be copied or
  // used before this.
  scratch_.clear();
  for (;;) {
    while (pos_ < len_ && !kStringStops.stop[static_cast<unsigned char>(data_[pos_])]) ++pos_;
    if (pos_ == len_) return fail_here(Syntax::EofWhileParsingString);
    const char c = data_[pos_];
    if (c == '"') {
      if (copied) {
        // Adds the plain run since the last escape. For `ab\ncd` the buffer got "ab" and the
        // newline earlier and gets "cd" here.
        scratch_.append(data_ + start, pos_ - start);
        out = scratch_;
      } else {
        out = std::string_view(data_ + start, pos_ - start);
      }
      ++pos_;
      // Checked on the decoded text; the escapes append whole code points, so only raw input bytes
      // can make it fail.
      if (check_utf8_ && !is_valid_utf8(out)) return fail_here(Syntax::InvalidUnicodeCodePoint);
      return true;
    }
    if (c == '\\') {
      scratch_.append(data_ + start, pos_ - start);
      copied = true;
      ++pos_;
      if (!parse_escape()) return false;
      // The next plain run begins behind the escape, otherwise its source characters would be
      // copied as well.
      start = pos_;
      continue;
    }
    ++pos_;
    return fail_here(Syntax::ControlCharacterWhileParsingString);
  }
}

bool Reader::parse_escape() {
  if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingString);
  const char c = data_[pos_++];
  switch (c) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': return parse_unicode_escape();
    default: return fail_here(Syntax::InvalidEscape);
  }
}

// Reads exactly four digits, the highest first: 00e4 gives 0xE4.
bool Reader::decode_hex(uint32_t& out) {
  if (pos_ + 4 > len_) {
    // With fewer than four bytes left, the error is placed at the end of the input.
    pos_ = len_;
    return fail_here(Syntax::EofWhileParsingString);
  }
  uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(data_[pos_++]));
    if (v < 0) return fail_here(Syntax::InvalidEscape);
    n = (n << 4) | static_cast<uint32_t>(v);
  }
  out = n;
  return true;
}

// Text strings hold Unicode scalar values only: a surrogate must come as a leading and a
// trailing half, written as two escapes.
bool Reader::parse_unicode_escape() {
  uint32_t n = 0;
  if (!decode_hex(n)) return false;
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(Syntax::LoneLeadingSurrogateInHexEscape);
  // Outside the surrogate range one escape is a whole code point; from here on n is a leading half
  // and a second escape must follow.
  if (n < 0xD800 || n > 0xDBFF) {
    utf8_append(scratch_, static_cast<char32_t>(n));
    return true;
  }
  if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingString);
  if (data_[pos_++] != '\\') return fail_here(Syntax::UnexpectedEndOfHexEscape);
  if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingString);
  if (data_[pos_++] != 'u') return fail_here(Syntax::UnexpectedEndOfHexEscape);
  uint32_t n2 = 0;
  if (!decode_hex(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(Syntax::LoneLeadingSurrogateInHexEscape);
  // Each half carries ten bits: D83D and DE00 give 0x3D and 0x200, joined to 0xF600, plus 0x10000
  // is 0x1F600.
  const uint32_t cp = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
  utf8_append(scratch_, static_cast<char32_t>(cp));
  return true;
}

// Starts on the first digit, with a minus already consumed when positive is false. A null value
// checks the grammar alone, without range errors.
bool Reader::scan_number(bool positive, JsonNumber* value) {
  // Steps back over the minus so that the float conversion below sees the sign.
  const size_t literal_start = positive ? pos_ : pos_ - 1;
  if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingValue);
  const char first = data_[pos_++];
  uint64_t significand = 0;
  bool overflow = false;     // more integer digits than u64 holds: the value becomes a float
  bool nonzero = false;      // a significant digit was seen
  bool is_float = false;
  if (first == '0') {
    // A zero may not be followed by another digit: 0.5 passes, 05 does not.
    if (is_digit(peek_byte())) return fail_peek(Syntax::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<uint64_t>(first - '0');
    nonzero = true;
    while (pos_ < len_ && is_digit(data_[pos_])) {
      const uint64_t d = static_cast<uint64_t>(data_[pos_] - '0');
      if (!overflow) {
        // Tested before multiplying, as the product could wrap. 18446744073709551615 still fits;
        // with a last digit of 6 the flag is set, and the remaining digits are only stepped over.
        if (significand > (std::numeric_limits<uint64_t>::max() - d) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + d;
        }
      }
      ++pos_;
    }
  } else {
    return fail_here(Syntax::InvalidNumber);
  }
  if (peek_byte() == '.') {
    is_float = true;
    ++pos_;
    const size_t digits = pos_;
    while (pos_ < len_ && is_digit(data_[pos_])) {
      if (data_[pos_] != '0') nonzero = true;
      ++pos_;
    }
    // At least one digit must follow the point, so `1.` is refused.
    if (pos_ == digits) {
      return fail_peek(pos_ < len_ ? Syntax::InvalidNumber : Syntax::EofWhileParsingValue);
    }
  }
  const int e = peek_byte();
  if (e == 'e' || e == 'E') {
    is_float = true;
    ++pos_;
    bool negative_exp = false;
    const int sign = peek_byte();
    if (sign == '+' || sign == '-') {
      negative_exp = sign == '-';
      ++pos_;
    }
    if (pos_ >= len_) return fail_here(Syntax::EofWhileParsingValue);
    const char d0 = data_[pos_++];
    if (!is_digit(d0)) return fail_here(Syntax::InvalidNumber);
    int32_t exp = d0 - '0';
    bool exp_overflow = false;
    while (pos_ < len_ && is_digit(data_[pos_])) {
      const int32_t d = data_[pos_] - '0';
      ++pos_;
      if (exp_overflow) continue;
      if (exp > (std::numeric_limits<int32_t>::max() - d) / 10) {
        exp_overflow = true;
        // An exponent beyond 32 bits can only be infinite (or zero, which is fine).
        if (value && nonzero && !negative_exp) return fail_here(Syntax::NumberOutOfRange);
      } else {
        exp = exp * 10 + d;
      }
    }
  }
  if (!value) return true;

  // A fraction or exponent makes the number a float even when it is whole: 1.0 and 1e2 do not
  // become integers.
  if (!is_float && !overflow) {
    if (positive) {
      *value = JsonNumber::from_u64(significand);
    } else if (significand == 0) {
      *value = JsonNumber::from_f64(-0.0);  // -0 has no integer form
    } else if (significand <= (uint64_t{1} << 63)) {
      JsonNumber n;
      n.kind = JsonNumber::Kind::NegInt;
      // Negated as unsigned, because 2^63 has no positive int64_t form; it wraps to itself and
      // converts to the smallest int64_t.
      n.i = static_cast<int64_t>(0 - significand);
      *value = n;
    } else {
      *value = JsonNumber::from_f64(-static_cast<double>(significand));
    }
    return true;
  }
  // Correctly rounded to the nearest double.
  double d = 0.0;
  const char* lit_begin = data_ + literal_start;
  const char* lit_end = data_ + pos_;
  const auto r = std::from_chars(lit_begin, lit_end, d);
  // from_chars reports overflow and underflow with the same code, so the literal's magnitude
  // decides: 1e400 is an error, 1e-400 becomes a zero with its sign kept.
  if (r.ec == std::errc::result_out_of_range) {
    if (leading_decimal_exponent(std::string_view(lit_begin, static_cast<size_t>(lit_end - lit_begin))) > 0) {
      return fail_here(Syntax::NumberOutOfRange);
    }
    d = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc() || r.ptr != lit_end) {
    return fail_here(Syntax::InvalidNumber);
  }
  *value = JsonNumber::from_f64(d);
  return true;
}

bool Reader::read_number(JsonNumber& out, std::string_view expected) {
  const int c = peek_ws();
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  if (c == '-') {
    ++pos_;
    return scan_number(false, &out);
  }
  if (is_digit(c)) return scan_number(true, &out);
  return fail_invalid_type(expected);
}

// A failed range or kind check comes after the literal was consumed, so the error is placed behind
// it.
bool Reader::read_unsigned(uint64_t& out, uint64_t max, std::string_view expected) {
  JsonNumber n;
  if (!read_number(n, expected)) return false;
  std::string message;
  if (!number_to_unsigned(n, max, expected, out, message)) {
    fail_typed(std::move(message));
    fix_position();
    return false;
  }
  return true;
}

bool Reader::read_u8(uint8_t& out) {
  uint64_t v = 0;
  // The maximum makes the narrowing cast below lossless.
  if (!read_unsigned(v, 0xFF, "u8")) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

bool Reader::read_u32(uint32_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(v, 0xFFFFFFFFu, "u32")) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool Reader::read_u64(uint64_t& out) {
  return read_unsigned(out, std::numeric_limits<uint64_t>::max(), "u64");
}

// 1e39 fits a double and ends as infinity, while 1e400 already fails in scan_number.
bool Reader::read_f32(float& out) {
  JsonNumber n;
  if (!read_number(n, "f32")) return false;
  out = number_to_f32(n);
  return true;
}

bool Reader::read_f64(double& out) {
  JsonNumber n;
  if (!read_number(n, "f64")) return false;
  out = number_to_f64(n);
  return true;
}

bool Reader::read_bool(bool& out) {
  const int c = peek_ws();
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  if (c == 't') {
    ++pos_;
    if (!parse_ident("rue")) return false;
    out = true;
    return true;
  }
  if (c == 'f') {
    ++pos_;
    if (!parse_ident("alse")) return false;
    out = false;
    return true;
  }
  return fail_invalid_type("a boolean");
}

bool Reader::read_string(std::string& out) {
  const int c = peek_ws();
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  if (c == '"') {
    ++pos_;
    std::string_view s;
    if (!parse_string(s)) return false;
    // Copied, since the view may point into the scratch buffer.
    out.assign(s.data(), s.size());
    return true;
  }
  return fail_invalid_type("a string");
}

// Consumes a null; otherwise the value stays unread for the caller's next read. The end of the
// input also counts as present and is left for that read to refuse.
bool Reader::read_option(bool& present) {
  if (peek_ws() == 'n') {
    ++pos_;
    if (!parse_ident("ull")) return false;
    present = false;
    return true;
  }
  present = true;
  return true;
}

bool Reader::read_variant_name(EnumNames names, uint8_t& index) {
  const int c = peek_ws();
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  if (c != '"') return fail_invalid_type("variant identifier");
  ++pos_;
  std::string_view name;
  if (!parse_string(name)) return false;
  const int i = variant_index(names, name);
  if (i < 0) {
    fail_typed(unknown_variant(name, names));
    fix_position();
    return false;
  }
  // The index is held in a byte, so a list of names may have at most 256 entries.
  index = static_cast<uint8_t>(i);
  return true;
}

// An enum object has exactly one member, so even a comma is refused here.
bool Reader::close_enum_object() {
  const int c = peek_ws();
  if (c == '}') {
    ++pos_;
    return true;
  }
  if (c == kEof) return fail_here(Syntax::EofWhileParsingObject);
  return fail_here(Syntax::ExpectedSomeValue);
}

// Accepts both spellings of a variant without data: `"A"` and `{"A": null}`.
bool Reader::read_unit_enum(EnumNames names, uint8_t& index) {
  const int c = peek_ws();
  if (c == '{') {
    if (!enter_nested()) return false;
    ++pos_;
    if (!read_variant_name(names, index)) return false;
    if (!parse_colon()) return false;
    // The value of a variant without data must be null.
    const int v = peek_ws();
    if (v == kEof) return fail_peek(Syntax::EofWhileParsingValue);
    if (v == 'n') {
      ++pos_;
      if (!parse_ident("ull")) return false;
    } else {
      return fail_invalid_type("unit");
    }
    leave_nested();
    return close_enum_object();
  }
  if (c == '"') return read_variant_name(names, index);
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingValue);
  return fail_peek(Syntax::ExpectedSomeValue);
}

// Call it after the opening bracket with first set to true. It returns 1 with the position on an
// element and 0 at `]`, which stays unread for end_seq.
int Reader::seq_next(bool& first) {
  int c = peek_ws();
  if (c == ']') return 0;
  if (c == kEof) return step_error(Syntax::EofWhileParsingList);
  if (c == ',' && !first) {
    ++pos_;
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return step_error(Syntax::ExpectedListCommaOrEnd);
  }
  // Reached after a comma, so `[1,]` fails here while `[]` has already returned 0.
  if (c == ']') return step_error(Syntax::TrailingComma);
  if (c == kEof) return step_error(Syntax::EofWhileParsingValue);
  return 1;
}

// Also catches a caller that stops early: after two elements of `[1,2,3]` the comma leads to the
// trailing characters error.
bool Reader::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    ++pos_;
    return true;
  }
  if (c == ',') {
    ++pos_;
    return fail_peek(peek_ws() == ']' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingList);
  return fail_peek(Syntax::TrailingCharacters);
}

// Works as seq_next does, but also consumes the key, which must be used or copied before the value
// is read. The colon is left to parse_colon.
int Reader::map_next_key(bool& first, std::string_view& key) {
  int c = peek_ws();
  if (c == '}') return 0;
  if (c == kEof) return step_error(Syntax::EofWhileParsingObject);
  if (c == ',' && !first) {
    ++pos_;
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return step_error(Syntax::ExpectedObjectCommaOrEnd);
  }
  if (c == '"') {
    ++pos_;
    return parse_string(key) ? 1 : -1;
  }
  if (c == '}') return step_error(Syntax::TrailingComma);
  if (c == kEof) return step_error(Syntax::EofWhileParsingValue);
  return step_error(Syntax::KeyMustBeAString);
}

bool Reader::parse_colon() {
  const int c = peek_ws();
  if (c == ':') {
    ++pos_;
    return true;
  }
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingObject);
  return fail_peek(Syntax::ExpectedColon);
}

bool Reader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    ++pos_;
    return true;
  }
  if (c == ',') return fail_peek(Syntax::TrailingComma);
  if (c == kEof) return fail_peek(Syntax::EofWhileParsingObject);
  return fail_peek(Syntax::TrailingCharacters);
}

// After a failure it still tries to step over the bracket, which moves where fix_position would
// place an open error. The first error is put back, as end_seq may overwrite it.
bool Reader::close_seq(bool ok) {
  if (ok) return end_seq();
  JsonError kept = std::move(error_);
  end_seq();
  error_ = std::move(kept);
  return false;
}

bool Reader::close_map(bool ok) {
  if (ok) return end_map();
  JsonError kept = std::move(error_);
  end_map();
  error_ = std::move(kept);
  return false;
}

// With a null out the value is checked and skipped, nothing being stored.
bool Reader::parse_any(JsonValue* out) {
  const int c = peek_ws();
  switch (c) {
    case kEof: return fail_peek(Syntax::EofWhileParsingValue);
    case 'n':
      ++pos_;
      if (!parse_ident("ull")) return false;
      if (out) out->kind = JsonKind::Null;
      return true;
    case 't':
    case 'f':
      ++pos_;
      if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
      if (out) {
        out->kind = JsonKind::Bool;
        out->boolean = c == 't';
      }
      return true;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      const bool positive = c != '-';
      if (!positive) ++pos_;
      // Skipped numbers get no range check: 1e400 passes here but fails when a node is filled.
      if (!out) return scan_number(positive, nullptr);
      out->kind = JsonKind::Number;
      return scan_number(positive, &out->number);
    }
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string(s)) return false;
      if (out) {
        out->kind = JsonKind::String;
        out->string.assign(s.data(), s.size());
      }
      return true;
    }
    case '[': {
      if (!enter_nested()) return false;
      ++pos_;
      if (out) out->kind = JsonKind::Array;
      bool ok = true;
      bool first = true;
      for (;;) {
        const int more = seq_next(first);
        if (more <= 0) {
          ok = more == 0;
          break;
        }
        // Parsed in place; the pointer holds because the array gains no element until the nested
        // call returns.
        JsonValue* element = out ? &out->array.emplace_back() : nullptr;
        if (!parse_any(element)) {
          ok = false;
          break;
        }
      }
      // Runs after success and failure alike, to match enter_nested above.
      leave_nested();
      return close_seq(ok);
    }
    case '{': {
      if (!enter_nested()) return false;
      ++pos_;
      if (out) out->kind = JsonKind::Object;
      bool ok = true;
      bool first = true;
      std::string_view key;
      for (;;) {
        const int more = map_next_key(first, key);
        if (more <= 0) {
          ok = more == 0;
          break;
        }
        JsonValue* value = nullptr;
        if (out) {
          if (out->object.empty()) out->object.reserve(4);  // records are small objects
          JsonMember& m = out->object.emplace_back();
          // Copied before the value is parsed, since a string inside it may reuse the scratch
          // buffer.
          m.key.assign(key.data(), key.size());
          value = &m.value;
        }
        if (!parse_colon() || !parse_any(value)) {
          ok = false;
          break;
        }
      }
      leave_nested();
      if (ok && out) normalize_json_members(out->object);
      return close_map(ok);
    }
    default: return fail_peek(Syntax::ExpectedSomeValue);
  }
}

// White space may follow the value; a second value, as in `1 2`, is refused.
bool Reader::finish() {
  if (peek_ws() != kEof) return fail_peek(Syntax::TrailingCharacters);
  return true;
}

}  // namespace tavrin::json
