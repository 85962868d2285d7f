// The JSON writer: number and string forms, layouts, and that everything it writes reads back.

#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/value.h"
#include "support/json_forms.h"

namespace tavrin {
namespace {

using test::f32;
using test::f64;

// The text has the fewest digits that still read back to the same float. 123456789 is stored as
// 123456792, and 12345679 followed by a zero is enough to find it again.
TEST(JsonWriterNumbers, SinglePrecision) {
  struct Case {
    float v;
    const char* text;
  };
  // The rows bracket the switch between plain and exponent form: 1e-6 and 1e12 are written out,
  // 1e-7 and 1e13 take an exponent.
  const Case cases[] = {
      {5.0f, "5.0"},
      {0.1f, "0.1"},
      {2100.0f, "2100.0"},
      {0.25f, "0.25"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-2.5f, "-2.5"},
      {1e-6f, "0.000001"},
      {1.5e-6f, "0.0000015"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {2.5e20f, "2.5e+20"},
      {123456789.0f, "123456790.0"},
      {16777216.0f, "16777216.0"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {0.3f, "0.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(f32(c.v), c.text) << c.text;
}

TEST(JsonWriterNumbers, DoublePrecision) {
  struct Case {
    double v;
    const char* text;
  };
  // Doubles switch at other points than floats: 1e-5 and 1e15 are written out, 1e-6 and 1e16 are
  // not. 0.30000000000000004 needs all 17 digits, because fewer would read back as a neighbouring
  // double.
  const Case cases[] = {
      {1700000000.123, "1700000000.123"},
      {0.1, "0.1"},
      {5.0, "5.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {0.30000000000000004, "0.30000000000000004"},
      {-1.5e300, "-1.5e+300"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(f64(c.v), c.text) << c.text;
}

// JSON has no form for NaN or infinities; the writer keeps every file readable.
TEST(JsonWriterNumbers, NonFiniteBecomesTheNearestFiniteValue) {
  // Infinities keep their sign and become the largest finite value of their own type; a NaN
  // becomes 0.0 whatever its sign.
  EXPECT_EQ(f32(std::numeric_limits<float>::infinity()), "3.4028235e+38");
  EXPECT_EQ(f32(-std::numeric_limits<float>::infinity()), "-3.4028235e+38");
  EXPECT_EQ(f32(std::nanf("")), "0.0");
  EXPECT_EQ(f32(-std::nanf("")), "0.0");
  EXPECT_EQ(f64(std::numeric_limits<double>::infinity()), "1.7976931348623157e+308");
  EXPECT_EQ(f64(-std::numeric_limits<double>::infinity()), "-1.7976931348623157e+308");
  EXPECT_EQ(f64(std::nan("")), "0.0");
  // The replacement texts lie at the edge of the range, so they must not be refused as out of
  // range when read back.
  for (const char* doc : {"3.4028235e+38", "-1.7976931348623157e+308"}) {
    EXPECT_TRUE(parse_json_value(doc).ok()) << doc;
  }
}

TEST(JsonWriterStrings, Escapes) {
  std::string s;
  const char raw[] = "a\"b\\c/\b\f\n\r\t\x01\x1f\x7f \xC3\xA4\xF0\x9F\x98\x80";
  append_json_string(s, std::string_view(raw, sizeof raw - 1));
  EXPECT_EQ(s, "\"a\\\"b\\\\c/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA4\xF0\x9F\x98\x80\"");
  std::string nul;
  // The length is given because a view made from the pointer alone would stop at the zero and be
  // empty.
  append_json_string(nul, std::string_view("\0", 1));
  EXPECT_EQ(nul, "\"\\u0000\"");
}

// A string that is not UTF-8 would make the file unreadable: its bad bytes are replaced.
TEST(JsonWriterStrings, InvalidUtf8IsReplaced) {
  std::string s;
  // The literal is split because "b" is a hex digit and would otherwise join the \xFF escape. The
  // bad byte becomes U+FFFD, written EF BF BD.
  append_json_string(s, "a\xFF" "b");
  EXPECT_EQ(s, "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_TRUE(parse_json_value(s).ok());
}

TEST(JsonWriterLayout, CompactAndPretty) {
  // The same calls drive both layouts. The caller gives no commas or line breaks, so the writer
  // has to derive them from the open containers.
  const auto build = [](JsonWriter& w) {
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.write_u64(1);
    w.begin_array();
    w.end_array();
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("b");
    w.begin_object();
    w.key("c");
    w.write_null();
    w.end_object();
    w.key("d");
    w.write_i64(-3);
    w.end_object();
  };
  JsonWriter compact;
  build(compact);
  EXPECT_EQ(compact.text(), R"({"a":[1,[],{}],"b":{"c":null},"d":-3})");
  // Empty containers stay on one line even in this layout, and no newline follows the last brace.
  JsonWriter pretty(JsonWriter::Layout::Pretty);
  build(pretty);
  EXPECT_EQ(pretty.text(),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": null\n"
            "  },\n"
            "  \"d\": -3\n"
            "}");
}

// A value kept from an earlier writer takes the separators of its place: first element, later
// element, member value.
TEST(JsonWriterLayout, SerializedValueTakesItsPlace) {
  // The piece holds a comma of its own, which must stay untouched when its text is inserted.
  JsonWriter piece;
  piece.begin_array();
  piece.write_f32(0.5f);
  piece.write_string("x");
  piece.end_array();
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.write_serialized(piece.text());
  w.write_serialized(piece.text());
  // This value needs a comma before it, so an inserted piece has to count as an element already
  // written.
  w.write_u64(7);
  w.end_array();
  w.key("b");
  w.write_serialized("{}");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a":[[0.5,"x"],[0.5,"x"],7],"b":{}})");
}

}  // namespace
}  // namespace tavrin
