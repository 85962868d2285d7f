/*
 * Checks the two float formatters, which write short decimal digits without an exponent, even for
 * 1e20 and 1e-7. They differ on whole numbers, where one appends ".0"; infinity gets no such
 * suffix.
 */
#include "base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin {
namespace {

TEST(NumberFormat, PlainShortestForms) {
  struct Case {
    double v;
    const char* plain;
    const char* with_point;
  };
  const Case cases[] = {
      {0.5, "0.5", "0.5"},
      {3.0, "3", "3.0"},
      {10.0, "10", "10.0"},
      {-2.25, "-2.25", "-2.25"},
      {1e20, "100000000000000000000", "100000000000000000000.0"},
      {1e-7, "0.0000001", "0.0000001"},
      {123.456, "123.456", "123.456"},
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_float_plain(c.v), c.plain) << c.plain;
    EXPECT_EQ(format_float_with_point(c.v), c.with_point) << c.plain;
  }
}

TEST(NumberFormat, FloatUsesSingleDigits) {
  // Digits are chosen for float precision; the same value widened to double would need
  // 0.10000000149011612.
  EXPECT_EQ(format_float_plain(0.1f), "0.1");
  EXPECT_EQ(format_float_plain(2100.0f), "2100");
  // 2^24 + 1 does not fit a float, so the literal is already 16777216 before it is formatted.
  EXPECT_EQ(format_float_plain(16777217.0f), "16777216");
  EXPECT_EQ(format_float_plain(std::nanf("")), "NaN");
}

}  // namespace
}  // namespace tavrin
