// The texts of the reading errors and the number rules of typed fields, shared by the reader
// of text and bytes and by the walker of parsed values so that both word errors alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

namespace tavrin::json {

// Syntax errors of the reader of text and bytes.
enum class Syntax : uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

const char* syntax_text(Syntax code);

// Names of an enum's variants, in declaration order.
using EnumNames = std::span<const std::string_view>;

// What was found, as the "invalid type" and "invalid value" messages name it:
// "integer `5`", "floating point `10.0`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string unexpected_number(const JsonNumber& n);
std::string unexpected_string(std::string_view s);
std::string unexpected_bool(bool b);
std::string unexpected_value(const JsonValue& v);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
// "unknown variant `x`, expected one of `A`, `B`, `C`" ("expected `A` or `B`" for two).
std::string unknown_variant(std::string_view name, EnumNames names);

// The position of a variant name, or -1.
int variant_index(EnumNames names, std::string_view name);

// An unsigned field of the given maximum (u8, u32, u64): only an integer literal within range.
// On failure fills `error` with the "invalid value" or "invalid type" message.
bool number_to_unsigned(const JsonNumber& n, uint64_t max, std::string_view expected, uint64_t& out,
                        std::string& error);
// Float fields take any number, rounded to the field's width (beyond f32's range: infinity).
float number_to_f32(const JsonNumber& n);
double number_to_f64(const JsonNumber& n);

}  // namespace tavrin::json
