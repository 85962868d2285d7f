// The JSON engine's rules as the record readers and writers meet them: the nesting limit through
// records and skipped values, f32 fields, positions of record errors, and floats that read back
// to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "format/page_file.h"
#include "json/value.h"
#include "support/json_forms.h"
#include "json/writer.h"

namespace tavrin {
namespace {

using test::parse_error;

using test::f32;
using test::f64;

TEST(JsonSyntax, NestingLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(parse_error(nested(127)), "ok");
  EXPECT_EQ(parse_error(nested(128)), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
  // Objects count alike, and so do the levels of records and of skipped unknown values.
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
  const std::string skipped = "{\"x\": " + nested(127) + ", \"id\": 1, \"background\": \"Blank\", \"strokes\": []}";
  EXPECT_EQ(page_data_from_json_str(skipped).error().display(),
            "recursion limit exceeded at line 1 column 133");
  const std::string shallow = "{\"x\": " + nested(126) + ", \"id\": 1, \"background\": \"Blank\", \"strokes\": []}";
  EXPECT_TRUE(page_data_from_json_str(shallow).ok());
}

// f32 fields round to the nearest f32; beyond its range they become an infinity.
TEST(JsonNumbers, SinglePrecisionFieldsRoundToNearest) {
  struct Case {
    const char* literal;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"3", 3.0f},
      {"-0.5", -0.5f},
      {"1e3", 1000.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.40282356779733e38", std::numeric_limits<float>::max()},  // below the halfway point to 2^128
      {"3.4028235677973366e38", inf},                              // the halfway point itself
      {"3.4028236692093846e38", inf},                              // 2^128
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-50", 0.0f},
  };
  for (const Case& c : cases) {
    const auto v = vec2_from_json_str(std::string("[") + c.literal + ", 0]");
    ASSERT_TRUE(v.ok()) << c.literal;
    EXPECT_EQ(v->x, c.expected) << c.literal;
  }
}

// A skipped value is checked for syntax only: a number beyond f64 does not matter there.
TEST(JsonNumbers, SkippedValuesAreNotConverted) {
  EXPECT_TRUE(page_data_from_json_str(R"({"x": 1e400, "id": 1, "background": "Blank", "strokes": []})").ok());
  EXPECT_EQ(page_data_from_json_str(R"({"x": 01, "id": 1})").error().display(), "invalid number at line 1 column 8");
}

TEST(JsonReader, PositionsOfRecordErrors) {
  // A missing field is placed just after the record's closing brace, on its line.
  EXPECT_EQ(page_data_from_json_str("{\n  \"strokes\": [],\n  \"id\": 2\n}\n").error().display(),
            "missing field `background` at line 4 column 1");
  // The innermost position is the one kept.
  EXPECT_EQ(page_data_from_json_str("{\"id\": 1, \"background\": \"Blank\", \"strokes\": [\n"
                                    "  {\"id\": 1, \"color\": [0, 0, 0, 1], \"samples\": [{\"x\": 1}]}\n]}")
                .error()
                .display(),
            "missing field `y` at line 2 column 55");
}

// Every finite float is written in a form that reads back to exactly the same bits.
TEST(JsonWriterNumbers, ShortestFormsReadBackExactly) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t bits32 = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    if (!std::isfinite(f)) continue;
    const auto sample = sample_from_json_str("{\"x\":" + f32(f) + ",\"y\":0,\"p\":0,\"t\":0}");
    ASSERT_TRUE(sample.ok()) << f32(f);
    uint32_t back;
    std::memcpy(&back, &sample->x, sizeof back);
    ASSERT_EQ(back, bits32) << f32(f);

    const uint64_t bits64 = rng();
    double d;
    std::memcpy(&d, &bits64, sizeof d);
    if (!std::isfinite(d)) continue;
    const auto v = parse_json_value(f64(d));
    ASSERT_TRUE(v.ok()) << f64(d);
    uint64_t back64;
    std::memcpy(&back64, &v->number.f, sizeof back64);
    ASSERT_EQ(back64, bits64) << f64(d);
  }
}

}  // namespace
}  // namespace tavrin
