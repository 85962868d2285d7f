/*
 * Words the reading errors and applies the number rules of typed fields. The unexpected_ functions
 * name what was found; that text goes into invalid_type or invalid_value, which add what was
 * expected. number_to_unsigned does both steps itself. Nothing here keeps state between calls.
 */
#include "json/messages.h"

#include <limits>

#include "base/io_error.h"
#include "base/number_format.h"

namespace tavrin::json {

// There is no default case, so a compiler that warns about unhandled enumerators points out a new
// code without a text.
const char* syntax_text(Syntax code) {
  switch (code) {
    case Syntax::EofWhileParsingList: return "EOF while parsing a list";
    case Syntax::EofWhileParsingObject: return "EOF while parsing an object";
    case Syntax::EofWhileParsingString: return "EOF while parsing a string";
    case Syntax::EofWhileParsingValue: return "EOF while parsing a value";
    case Syntax::ExpectedColon: return "expected `:`";
    case Syntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Syntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Syntax::ExpectedSomeIdent: return "expected ident";
    case Syntax::ExpectedSomeValue: return "expected value";
    case Syntax::InvalidEscape: return "invalid escape";
    case Syntax::InvalidNumber: return "invalid number";
    case Syntax::NumberOutOfRange: return "number out of range";
    case Syntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Syntax::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::KeyMustBeAString: return "key must be a string";
    case Syntax::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Syntax::TrailingComma: return "trailing comma";
    case Syntax::TrailingCharacters: return "trailing characters";
    case Syntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Syntax::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  return "invalid JSON";
}

// The kind tag decides which member is read, so 5 is named as an integer and 5.0 as a floating
// point.
std::string unexpected_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::PosInt: return "integer `" + std::to_string(n.u) + "`";
    case JsonNumber::Kind::NegInt: return "integer `" + std::to_string(n.i) + "`";
    case JsonNumber::Kind::Float: return "floating point `" + format_float_with_point(n.f) + "`";
  }
  return "number";
}

std::string unexpected_string(std::string_view s) { return "string " + debug_quote(std::string(s)); }

std::string unexpected_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

// Scalars are named with their value, containers by kind alone, so a large array does not swell
// the message.
std::string unexpected_value(const JsonValue& v) {
  switch (v.kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return unexpected_bool(v.boolean);
    case JsonKind::Number: return unexpected_number(v.number);
    case JsonKind::String: return unexpected_string(v.string);
    case JsonKind::Array: return "sequence";
    case JsonKind::Object: return "map";
  }
  return "value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += found;
  s += ", expected ";
  s += expected;
  return s;
}

std::string invalid_length(size_t length, std::string_view expected) {
  std::string s = "invalid length " + std::to_string(length) + ", expected ";
  s += expected;
  return s;
}

std::string missing_field(std::string_view name) {
  std::string s = "missing field `";
  s += name;
  s += "`";
  return s;
}

std::string duplicate_field(std::string_view name) {
  std::string s = "duplicate field `";
  s += name;
  s += "`";
  return s;
}

std::string unknown_variant(std::string_view name, EnumNames names) {
  std::string s = "unknown variant `";
  s += name;
  s += "`, ";
  // Must come before names is indexed below.
  if (names.empty()) return s + "there are no variants";
  s += "expected ";
  const auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.size() == 1) return s + quoted(names[0]);
  if (names.size() == 2) return s + quoted(names[0]) + " or " + quoted(names[1]);
  s += "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += ", ";
    s += quoted(names[i]);
  }
  return s;
}

// Compares exactly, letter case included, and returns the first match, counted from 0.
int variant_index(EnumNames names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Writes out on success only and error on failure only. With a maximum of 255, 300 and -1 are
// invalid values, while 7.0 is an invalid type although it is whole.
bool number_to_unsigned(const JsonNumber& n, uint64_t max, std::string_view expected, uint64_t& out,
                        std::string& error) {
  switch (n.kind) {
    case JsonNumber::Kind::PosInt:
      if (n.u > max) {
        error = invalid_value(unexpected_number(n), expected);
        return false;
      }
      out = n.u;
      return true;
    case JsonNumber::Kind::NegInt:
      error = invalid_value(unexpected_number(n), expected);
      return false;
    case JsonNumber::Kind::Float:
      error = invalid_type(unexpected_number(n), expected);
      return false;
  }
  return false;
}

namespace {

// Rounds to the nearest f32. Beyond f32's range a plain cast is undefined, so the IEEE result
// is spelled out: up to half a unit above the largest f32 rounds down to it, from there on
// (ties go to the even neighbour, which is 2^128) the value is an infinity.
float f64_to_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Midway between the largest f32, 0x1.fffffep127, and 2^128.
  constexpr double kHalfwayToInfinity = 0x1.ffffffp127;
  // 1e39 lies beyond the midpoint and becomes infinity; 3.4028235e38 lies just above the largest
  // f32 and comes down to it.
  if (d > kMax) return d >= kHalfwayToInfinity ? std::numeric_limits<float>::infinity() : static_cast<float>(kMax);
  if (d < -kMax) {
    return d <= -kHalfwayToInfinity ? -std::numeric_limits<float>::infinity() : -static_cast<float>(kMax);
  }
  // Within the range the cast is defined; a NaN also arrives here, as both comparisons are false
  // for it.
  return static_cast<float>(d);
}

}  // namespace

// Integers go straight to float and so are rounded once. Even the largest u64, about 1.8e19, is
// well within f32's range, so only the Float kind needs f64_to_f32.
float number_to_f32(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::PosInt: return static_cast<float>(n.u);
    case JsonNumber::Kind::NegInt: return static_cast<float>(n.i);
    case JsonNumber::Kind::Float: return f64_to_f32(n.f);
  }
  return 0.0f;
}

// Integers above 2^53 may lose their low digits: 9007199254740993 becomes 9007199254740992.
double number_to_f64(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::PosInt: return static_cast<double>(n.u);
    case JsonNumber::Kind::NegInt: return static_cast<double>(n.i);
    case JsonNumber::Kind::Float: return n.f;
  }
  return 0.0;
}

}  // namespace tavrin::json
