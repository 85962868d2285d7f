/*
 * Checks the float helpers where plain C++ operators give no usable answer: NaN in a minimum,
 * maximum or sort, casts beyond the target's range, and rounding at or just below a half.
 */
#include "base/floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tavrin {
namespace {

TEST(Floats, MinMaxIgnoreNan) {
  const float nan = std::nanf("");
  EXPECT_EQ(fmin_nan(nan, 2.0f), 2.0f);
  EXPECT_EQ(fmin_nan(2.0f, nan), 2.0f);
  EXPECT_EQ(fmax_nan(nan, -3.0f), -3.0f);
  EXPECT_EQ(fmax_nan(1.0f, 5.0f), 5.0f);
}

TEST(Floats, SaturatingCast) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturating_cast<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-inf), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(std::nanf("")), 0);
  EXPECT_EQ(saturating_cast<uint32_t>(-5.0f), 0u);
  EXPECT_EQ(saturating_cast<uint8_t>(300.0f), 255);
  EXPECT_EQ(saturating_cast<uint64_t>(1e30f), UINT64_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-2.9f), -2);
  // 2^32 as a double, one more than UINT32_MAX; a float could not tell the two apart.
  EXPECT_EQ(saturating_cast<uint32_t>(4294967296.0), UINT32_MAX);
}

TEST(Floats, RoundHalfAwayFromZero) {
  EXPECT_EQ(round_half_away(2.5f), 3.0f);
  EXPECT_EQ(round_half_away(-2.5f), -3.0f);
  // The largest float below 0.5. Adding 0.5 to it in float gives exactly 1.0, so rounding by
  // floor(x + 0.5) would wrongly return 1.
  EXPECT_EQ(round_half_away(0.49999997f), 0.0f);
}

TEST(Floats, TotalOrderSortsEverything) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = {1.0f, -0.0f, inf, -inf, 0.0f, std::nanf(""), -1.0f};
  // Plain < is no valid order for std::sort once a NaN is present, and it treats -0.0 and 0.0 as
  // equal.
  std::sort(v.begin(), v.end(), [](float a, float b) { return total_less(a, b); });
  EXPECT_EQ(v[0], -inf);
  EXPECT_EQ(v[1], -1.0f);
  // Only the sign bit tells the zeros apart, as -0.0f == 0.0f.
  EXPECT_TRUE(std::signbit(v[2]));
  EXPECT_FALSE(std::signbit(v[3]));
  EXPECT_EQ(v[4], 1.0f);
  EXPECT_EQ(v[5], inf);
  EXPECT_TRUE(std::isnan(v[6]));
}

}  // namespace
}  // namespace tavrin
