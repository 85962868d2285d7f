/*
 * Checks the path from stroke points to an outline strip. The width sets a range of half widths
 * and pressure picks a value in it; corners split the points into spans; Catmull-Rom samples along
 * a span give a left and a right position each. spline_segments strings such pairs together
 * without caps, while spline_fit adds caps at both ends and a disc at each accepted corner. Many
 * tests compare exact position counts, so a change in the number of steps, cap points or join
 * points shows up here first.
 */
#include "ink/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavrin {
namespace {

// The third argument is the pressure; the time is 0 throughout.
StrokePoint sp(float x, float y, float p = 0.5f) { return StrokePoint{x, y, 0.0, p}; }

TEST(OutlineParams, ByWidth) {
  struct Case {
    float width;
    float min_hw, max_hw;
  };
  // Half widths run from a quarter to three quarters of the width: 4 gives 1 and 3. Widths of 0.2,
  // 0 and NaN share the floor of 0.15 and 0.375, so even a stroke without a usable width stays
  // visible.
  const Case cases[] = {
      {0.2f, 0.15f, 0.375f}, {4, 1, 3}, {10, 2.5f, 7.5f}, {0, 0.15f, 0.375f}, {std::nanf(""), 0.15f, 0.375f},
  };
  for (const Case& c : cases) {
    const OutlineParams p = outline_params(c.width);
    EXPECT_EQ(p.samples_per_span, 16u) << c.width;
    EXPECT_FLOAT_EQ(p.min_half_width, c.min_hw) << c.width;
    EXPECT_FLOAT_EQ(p.max_half_width, c.max_hw) << c.width;
  }
}

TEST(FindCorners, Table) {
  // Two equal legs that meet at the origin. The angle is the change of direction, so 0 would be
  // straight on and 180 straight back.
  auto turn = [](float degrees, float leg) {
    const float r = degrees / 57.29578f;
    return std::vector<StrokePoint>{sp(-leg, 0), sp(0, 0), sp(leg * std::cos(r), leg * std::sin(r))};
  };
  struct Case {
    const char* name;
    std::vector<StrokePoint> pts;
    std::vector<size_t> want;
  };
  // A corner needs both legs to be at least 6 long and a turn above a limit between 60 and 70
  // degrees. In the zigzag, points 1 and 2 each turn by 135 degrees, while point 3 runs straight
  // on. The first and last points cannot be corners, having one leg only.
  const Case cases[] = {
      {"no points", {}, {}},
      {"two points", {sp(0, 0), sp(10, 0)}, {}},
      {"right angle, legs of 10", {sp(0, 0), sp(10, 0), sp(10, 10)}, {1}},
      {"right angle, one leg of 5", {sp(0, 0), sp(10, 0), sp(10, 5)}, {}},
      {"legs of exactly 6", {sp(0, 0), sp(6, 0), sp(6, 6)}, {1}},
      {"turn of 60 degrees", turn(60, 20), {}},
      {"turn of 70 degrees", turn(70, 20), {1}},
      {"zigzag", {sp(0, 0), sp(10, 0), sp(0, 10), sp(10, 10), sp(20, 10)}, {1, 2}},
      {"coincident points", {sp(1, 1), sp(1, 1), sp(1, 1)}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_corners(c.pts), c.want) << c.name;
}

TEST(CatmullRom, PassesThroughItsInnerPoints) {
  const PressurePoint p0{0, 0, 0.0f}, p1{10, 0, 0.2f}, p2{20, 0, 0.4f}, p3{30, 0, 0.6f};
  struct Case {
    float t;
    float x;
    float p;
  };
  // The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape it. Values of t outside
  // that range are clamped, so -1 gives p1 and 2 gives p2.
  const Case cases[] = {{0, 10, 0.2f}, {1, 20, 0.4f}, {0.5f, 15, 0.3f}, {-1, 10, 0.2f}, {2, 20, 0.4f}};
  for (const Case& c : cases) {
    const SplineSample s = catmull_rom_segment(p0, p1, p2, p3, c.t, 1, 3);
    EXPECT_NEAR(s.position.x, c.x, 1e-4f) << c.t;
    EXPECT_NEAR(s.position.y, 0.0f, 1e-5f) << c.t;
    EXPECT_NEAR(s.pressure, c.p, 1e-5f) << c.t;
    EXPECT_NEAR(s.tangent.x, 1.0f, 1e-5f) << c.t;
    // Pressure moves the half width linearly from 1 to 3: at t = 0.5 the pressure is 0.3 and the
    // half width 1 + 2 * 0.3 = 1.6.
    EXPECT_NEAR(s.half_width, 1 + 2 * c.p, 1e-5f) << c.t;
    EXPECT_NEAR(s.left.y, s.half_width, 1e-4f) << c.t;
    EXPECT_NEAR(s.right.y, -s.half_width, 1e-4f) << c.t;
  }
}

TEST(CatmullRom, DegenerateTangents) {
  struct Case {
    const char* name;
    PressurePoint p0, p1, p2, p3;
    Vec2 tangent;
  };
  // Coincident points have no direction, so the tangent falls back to (1, 0) instead of a division
  // by zero.
  const Case cases[] = {
      {"all coincident", {5, 5, 1}, {5, 5, 1}, {5, 5, 1}, {5, 5, 1}, {1, 0}},
      {"chord straight down", {0, 0, 1}, {0, 0, 1}, {0, -10, 1}, {0, -10, 1}, {0, -1}},
  };
  for (const Case& c : cases) {
    const SplineSample s = catmull_rom_segment(c.p0, c.p1, c.p2, c.p3, 0.5f, 1, 2);
    EXPECT_NEAR(s.tangent.x, c.tangent.x, 1e-4f) << c.name;
    EXPECT_NEAR(s.tangent.y, c.tangent.y, 1e-4f) << c.name;
    EXPECT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y)) << c.name;
    // The normal is the tangent turned by a quarter, which is what puts left and right on fixed
    // sides of the direction of travel.
    EXPECT_NEAR(s.normal.x, -s.tangent.y, 1e-6f) << c.name;
  }
}

TEST(SplineSegments, Counts) {
  const OutlineParams params = outline_params(4);
  struct Case {
    const char* name;
    std::vector<PressurePoint> pts;
    size_t want;
  };
  // Spans share their end samples: five points make 4 spans of 16 samples plus one closing sample,
  // 65 pairs or 130 positions.
  const Case cases[] = {
      {"none", {}, 0},
      {"one point: disc", {{0, 0, 0.5f}}, 42},
      {"two points", {{0, 0, 0.5f}, {10, 0, 0.5f}}, 2 * 17},
      {"five points", {{0, 0, 0.5f}, {10, 0, 0.5f}, {20, 5, 0.5f}, {30, 0, 0.5f}, {40, 0, 0.5f}}, 2 * (4 * 16 + 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(spline_segments(c.pts, params).size(), c.want) << c.name;

  OutlineParams zero = params;
  zero.samples_per_span = 0;  // counts as 1
  const std::vector<PressurePoint> three = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  // Two spans of one sample each and the closing one: 3 pairs.
  EXPECT_EQ(spline_segments(three, zero).size(), 2u * 3u);
}

TEST(SplineFit, Counts) {
  const OutlineParams params = outline_params(4);
  struct Case {
    const char* name;
    std::vector<StrokePoint> pts;
    std::vector<size_t> corners;
    size_t want;
  };
  // Each cap takes 20 positions and a join 50. A two-point span has between 2 and 8 steps
  // depending on its length, so 2 steps give 20 + 6 + 20 = 46. Longer spans use 16 steps between
  // points: 20 + 66 + 20 = 106. A corner index is used only if it is above the previous one and
  // inside the points, so {1, 1, 0} splits once.
  const Case cases[] = {
      {"no points", {}, {}, 0},
      {"one point: disc", {sp(3, 3)}, {}, 42},
      {"two points 25 apart: 2 steps", {sp(0, 0), sp(25, 0)}, {}, 46},
      {"two points 100 apart: 8 steps", {sp(0, 0), sp(100, 0)}, {}, 58},
      {"two points 1000 apart: still 8 steps", {sp(0, 0), sp(1000, 0)}, {}, 58},
      {"two identical points: 2 steps", {sp(4, 4), sp(4, 4)}, {}, 46},
      {"three points, no corners", {sp(0, 0), sp(10, 0), sp(20, 0)}, {}, 106},
      {"corner at 1, legs of 10", {sp(0, 0), sp(10, 0), sp(10, 10)}, {1}, 20 + 6 + 50 + 2 + 4 + 20},
      {"corner index 0 does not split", {sp(0, 0), sp(10, 0), sp(20, 0)}, {0}, 106},
      {"corner past the end is skipped", {sp(0, 0), sp(10, 0), sp(20, 0)}, {3, 7}, 106},
      {"corner not above the previous one", {sp(0, 0), sp(10, 0), sp(10, 10)}, {1, 1, 0}, 102},
      // The last index as a corner leaves a span of one point: a join and no further pairs
      // but the sample's own.
      {"corner at the last point", {sp(0, 0), sp(10, 0), sp(20, 0)}, {2}, 20 + 66 + 50 + 2 + 20},
  };
  for (const Case& c : cases) EXPECT_EQ(spline_fit(c.pts, c.corners, params).size(), c.want) << c.name;
}

TEST(SplineFit, SinglePointDiscRadiusFollowsPressure) {
  const OutlineParams params = outline_params(4);  // half widths 1 … 3
  struct Case {
    float p;
    float r;
  };
  // The radius is 1 + 2 * pressure, with the pressure clamped first: 1.7 counts as 1 and gives 3,
  // and -1 counts as 0 and gives 1.
  const Case cases[] = {{0, 1}, {0.5f, 2}, {1, 3}, {1.7f, 3}, {-1, 1}};
  for (const Case& c : cases) {
    const OutlineStrip s = spline_fit(std::vector<StrokePoint>{sp(10, 20, c.p)}, {}, params);
    ASSERT_EQ(s.size(), 42u);
    // The strip alternates between the centre and a rim point, 21 pairs in all.
    for (size_t k = 0; k < 21; ++k) {
      EXPECT_EQ(s[2 * k], (Vec2{10, 20})) << c.p;
      const float dx = s[2 * k + 1].x - 10, dy = s[2 * k + 1].y - 20;
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.r, 1e-4f) << c.p;
    }
  }
}

TEST(SplineFit, CapsReachTheTips) {
  const OutlineParams params = outline_params(4);
  const std::vector<StrokePoint> pts = {sp(0, 0, 0.5f), sp(100, 0, 0.5f)};
  // Positions 0 to 19 are the back cap, 20 to 37 the 9 samples of the span and 38 to 57 the front
  // cap.
  const OutlineStrip s = spline_fit(pts, {}, params);
  ASSERT_EQ(s.size(), 58u);
  // Half width 2 at pressure 0.5: the back tip at x = −2 twice, the front tip at x = 102 twice.
  EXPECT_NEAR(s[0].x, -2, 1e-5f);
  EXPECT_EQ(s[0], s[1]);
  EXPECT_NEAR(s[56].x, 102, 1e-5f);
  EXPECT_NEAR(s[57].x, 102, 1e-5f);
  // The first span follows: left above, right below.
  EXPECT_NEAR(s[20].y, 2, 1e-5f);
  EXPECT_NEAR(s[21].y, -2, 1e-5f);
}

TEST(SplineFit, JoinIsADiscAboutTheCorner) {
  const OutlineParams params = outline_params(4);
  const std::vector<StrokePoint> pts = {sp(0, 0), sp(10, 0), sp(10, 10)};
  const std::vector<size_t> corners = {1};
  const OutlineStrip s = spline_fit(pts, corners, params);
  // The join starts after the back cap and the 3 samples of the first span.
  const size_t join = 20 + 6;
  const Vec2 q = s[join - 1];  // right point of the first span's last sample
  EXPECT_EQ(s[join], (Vec2{10, 0}));
  // The first rim point of the disc falls on the position just before the join, so the strip runs
  // on without a gap.
  EXPECT_NEAR(s[join + 1].x, q.x, 1e-4f);
  EXPECT_NEAR(s[join + 1].y, q.y, 1e-4f);
}

TEST(SampleStrip, LeftThenRight) {
  SplineSample a, b;
  a.left = {1, 1};
  a.right = {1, -1};
  b.left = {2, 1};
  b.right = {2, -1};
  const std::vector<SplineSample> samples = {a, b};
  // Left comes before right for each sample; swapping them would flip the sides that the caps and
  // joins connect to.
  EXPECT_EQ(sample_strip(samples), (OutlineStrip{{1, 1}, {1, -1}, {2, 1}, {2, -1}}));
}

}  // namespace
}  // namespace tavrin
