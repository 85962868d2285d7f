// The JSON syntax layer: error texts and positions, numbers, strings, nesting.

#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/value.h"
#include "support/json_forms.h"

namespace tavrin {
namespace {

using test::parse_error;

// The whole message is compared, position included, so a changed wording or a shifted column fails
// here.
TEST(JsonSyntax, ErrorsAndPositions) {
  struct Case {
    std::string doc;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"a\\u12", "EOF while parsing a string at line 1 column 6"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nan", "expected ident at line 1 column 2"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"// note\n{}", "expected value at line 1 column 1"},
      {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
      {"{\n  \"a\": [1,\n    2,]\n}", "trailing comma at line 3 column 7"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xC0\x80\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.doc), c.error) << c.doc;
}

TEST(JsonSyntax, AcceptedForms) {
  // These sit next to rejected forms. 1e-400 is too small for a double and is accepted as zero,
  // while 1e400 is an error; the byte 7F may stand unescaped in a string, while 01 may not.
  const char* const docs[] = {
      "null", "true", "false", "0", "-0", "1.5e-3", "1E+2", "\"\"", "[]", "{}", " [ 1 , { \"a\" : [ ] } ] ",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e4\\ud83d\\ude00\"", "\"\xC3\xA4\xF0\x9F\x98\x80\"", "1e-400", "\"\x7F\""};
  for (const char* doc : docs) EXPECT_EQ(parse_error(doc), "ok") << doc;
  // A result of "ok" says nothing about the decoded text, so one string is compared. The pair d83d
  // de00 joins into one character of four UTF-8 bytes, and the escaped slash becomes a plain one.
  const auto s = parse_json_value("\"a\\u00e4\\ud83d\\ude00\\/\"");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->string, "a\xC3\xA4\xF0\x9F\x98\x80/");
}

TEST(JsonNumbers, KindsAndValues) {
  struct Case {
    const char* doc;
    JsonNumber::Kind kind;
    double as_double;
  };
  // The kind follows the spelling and the range, not the value: 5 is an integer, 5.0 and 1e3 are
  // floats. 2^64 - 1 is the last PosInt and -2^63 the last NegInt; one step further falls back to
  // Float instead of failing. "-0" is a Float because an integer cannot hold its sign.
  const Case cases[] = {
      {"5", JsonNumber::Kind::PosInt, 5},
      {"0", JsonNumber::Kind::PosInt, 0},
      {"-5", JsonNumber::Kind::NegInt, -5},
      {"5.0", JsonNumber::Kind::Float, 5},
      {"1e3", JsonNumber::Kind::Float, 1000},
      {"-0", JsonNumber::Kind::Float, -0.0},
      {"18446744073709551615", JsonNumber::Kind::PosInt, 18446744073709551615.0},
      {"18446744073709551616", JsonNumber::Kind::Float, 18446744073709551616.0},
      {"-9223372036854775808", JsonNumber::Kind::NegInt, -9223372036854775808.0},
      {"-9223372036854775809", JsonNumber::Kind::Float, -9223372036854775809.0},
      {"0.1", JsonNumber::Kind::Float, 0.1},
      {"1e-400", JsonNumber::Kind::Float, 0.0},
      {"4e-320", JsonNumber::Kind::Float, 4e-320},
      {"1.7976931348623157e308", JsonNumber::Kind::Float, 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    const auto v = parse_json_value(c.doc);
    ASSERT_TRUE(v.ok()) << c.doc;
    // Stops the test here, since the number field has meaning only for this kind.
    ASSERT_EQ(v->kind, JsonKind::Number);
    EXPECT_EQ(v->number.kind, c.kind) << c.doc;
    // The kind decides which of u, i and f holds the value. Each is compared as a double, so one
    // table column serves all three.
    switch (v->number.kind) {
      case JsonNumber::Kind::PosInt: EXPECT_EQ(static_cast<double>(v->number.u), c.as_double) << c.doc; break;
      case JsonNumber::Kind::NegInt: EXPECT_EQ(static_cast<double>(v->number.i), c.as_double) << c.doc; break;
      case JsonNumber::Kind::Float: EXPECT_EQ(v->number.f, c.as_double) << c.doc; break;
    }
  }
  // -0.0 == 0.0 holds, so the table cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(parse_json_value("-0")->number.f));
  // As a double, 2^64 - 1 rounds to 2^64, so the table would miss a value that is off by one. The
  // integer itself is compared here.
  EXPECT_EQ(parse_json_value("18446744073709551615")->number.u, 18446744073709551615u);
}

}  // namespace
}  // namespace tavrin
