/*
 * Checks the measures, polyline operations and fit scores with small inputs whose results can be
 * worked out by hand. Many tests keep a local table of cases and loop over it, streaming the case
 * name into the failure message. The tests share only the constants below, so they can run in any
 * order. The first ones cover plain geometry, and the last two measure point lists against whole
 * figures, where an empty optional means that no score exists. Larger inputs come from the
 * synthetic strokes or from a seeded generator, so each run sees the same points.
 */
#include "shapes/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/floats.h"
#include "support/synthetic_strokes.h"

namespace tavrin {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The snapping test compares with this value exactly, so it has to stay the float nearest to pi.
constexpr float kPi = 3.1415927f;

TEST(Measures, PathLengthGapAndDiagonal) {
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    float length, gap, diagonal;
  };
  // In the NaN case both segments touch the bad point, so the length is NaN. The gap uses only the
  // two end points: (0, 0) to (6, 8) is 10. The box drops the NaN x but keeps the y of 50 beside
  // it, which makes it 6 by 50.
  const Case cases[] = {
      {"empty", {}, 0, 0, 0},
      {"one point", {{3, 4}}, 0, 0, 0},
      {"3-4-5 leg", {{0, 0}, {3, 4}}, 5, 5, 5},
      {"closed square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 40, 0, std::sqrt(200.0f)},
      {"NaN coordinate skipped by the box", {{0, 0}, {kNan, 50}, {6, 8}}, kNan, 10, std::sqrt(36.0f + 2500.0f)},
  };
  for (const Case& c : cases) {
    const float len = path_length(c.pts);
    // NaN is unequal to itself, so an equality check could not pass for this case.
    if (std::isnan(c.length)) {
      EXPECT_TRUE(std::isnan(len)) << c.name;
    } else {
      EXPECT_FLOAT_EQ(len, c.length) << c.name;
    }
    EXPECT_FLOAT_EQ(closing_gap(c.pts), c.gap) << c.name;
    EXPECT_FLOAT_EQ(bbox_diagonal(c.pts), c.diagonal) << c.name;
  }
}

TEST(Measures, DistanceToSegment) {
  struct Case {
    const char* name;
    Vec2 q, a, b;
    float want;
  };
  // Clamping shows in the second case: (13, 4) projects beyond the end, so it is measured to (10,
  // 0), leaving 3 and 4 and a distance of 5. The infinite line would give 4.
  const Case cases[] = {
      {"beside the middle", {5, 3}, {0, 0}, {10, 0}, 3},
      {"beyond the end, clamped", {13, 4}, {0, 0}, {10, 0}, 5},
      {"before the start, clamped", {-3, -4}, {0, 0}, {10, 0}, 5},
      {"degenerate edge measures from a", {3, 4}, {0, 0}, {1e-5f, 0}, 5},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(distance_to_segment(c.q, c.a, c.b), c.want) << c.name;
}

TEST(SimplifyPolyline, Cases) {
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    float tolerance;
    std::vector<Vec2> want;
  };
  // A point survives only if it lies farther from the chord than the tolerance, so 10 against 10
  // is dropped. In the closed loop the chord has no length: (10, 10) is 14.1 from the first point
  // and is kept, then the other two corners lie 7.1 off the diagonal, under 12, and go. In the tie
  // both points are 4 off; after the split at (3, 4), the point (7, 4) is only about 2 from the
  // new chord.
  const Case cases[] = {
      {"empty", {}, 1, {}},
      {"one point is copied", {{1, 2}}, 1, {{1, 2}}},
      {"two points are copied", {{1, 2}, {1, 2}}, 1, {{1, 2}, {1, 2}}},
      {"three collinear points", {{0, 0}, {5, 0}, {10, 0}}, 0.5f, {{0, 0}, {10, 0}}},
      {"corner 10 off the chord, tolerance 9 keeps it", {{0, 0}, {20, 10}, {40, 0}}, 9, {{0, 0}, {20, 10}, {40, 0}}},
      {"corner 10 off the chord, tolerance 10 drops it", {{0, 0}, {20, 10}, {40, 0}}, 10, {{0, 0}, {40, 0}}},
      {"closed loop measures from the first point and keeps the far corner",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       12,
       {{0, 0}, {10, 10}, {0, 0}}},
      {"closed loop, small tolerance keeps every corner",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       1,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"equal distances: the earliest point is split at",
       {{0, 0}, {3, 4}, {7, 4}, {10, 0}},
       3.9f,
       {{0, 0}, {3, 4}, {10, 0}}},
      {"distance to the infinite line, not the segment", {{0, 0}, {30, 1}, {10, 0}}, 2, {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_polyline(c.pts, c.tolerance), c.want) << c.name;
}

TEST(SimplifyPolyline, LongZigzagKeepsEveryPoint) {
  // Every point is a corner and the spans nest as deeply as the stroke is long.
  std::vector<Vec2> pts;
  // Odd points rise to half their index and even ones lie at 0, so the farthest point of a span is
  // the one next to its end. The first split falls at 19998, the next at 19997, and so on. Each
  // split takes off a single point, and a method that recursed at each one would need stack in
  // proportion to the 20000 points.
  for (int i = 0; i < 20000; ++i) pts.push_back(Vec2{static_cast<float>(i), (i % 2) ? 0.5f * i : 0.0f});
  EXPECT_EQ(simplify_polyline(pts, 0.1f).size(), pts.size());
}

TEST(ResamplePolyline, Cases) {
  {
    const std::vector<Vec2> tiny = {{0, 0}, {0.0005f, 0}};
    EXPECT_EQ(resample_polyline(tiny), tiny) << "a path below 0.001 is copied";
  }
  {
    const std::vector<Vec2> seg = {{0, 0}, {120, 0}};
    const std::vector<Vec2> r = resample_polyline(seg);
    // The step is 120 / 120 = 1. Whether the sample at the very end is still produced hangs on
    // rounding, so 120 and 121 points are both accepted.
    ASSERT_GE(r.size(), 120u);
    ASSERT_LE(r.size(), 121u);
    EXPECT_EQ(r[0], (Vec2{0, 0}));
    // Sample i has to sit at x = i, which checks that the spacing is even along the whole path and
    // not just that the count is right.
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i].x, static_cast<float>(i), 1e-4f) << i;
      EXPECT_EQ(r[i].y, 0.0f) << i;
    }
  }
  {
    // An infinite length makes the step infinite too: the walk must still end.
    const std::vector<Vec2> runaway = {{0, 0}, {10, 0}, {kInf, 0}, {10, 10}};
    EXPECT_LE(resample_polyline(runaway).size(), 256u);
    // All coordinates are finite here, but 3e19 squared is 9e38, beyond the float range, so a
    // length computed in float turns infinite.
    const std::vector<Vec2> huge = {{0, 0}, {3e19f, 0}, {3e19f, 3e19f}};
    EXPECT_LE(resample_polyline(huge).size(), 256u) << "lengths that overflow";
  }
  // The number of samples must not depend on how densely the stroke was recorded, whether it has
  // far fewer points than 120 or far more.
  for (const int count : {9, 50, 333, 2000}) {
    const std::vector<Vec2> ring = synth::positions(synth::circle({100, 100}, 60, count, {7, 1.5f}));
    const size_t n = resample_polyline(ring).size();
    EXPECT_TRUE(n == 120 || n == 121) << count << " points gave " << n;
  }
}

TEST(TrimmedExtents, Cases) {
  std::vector<Vec2> p49, p100;
  for (int i = 0; i < 49; ++i) p49.push_back(Vec2{static_cast<float>(i), static_cast<float>(2 * i)});
  // 37 and 100 share no factor, so this yields each of 0 to 99 once, in shuffled order. The
  // function therefore cannot rely on sorted input.
  for (int i = 0; i < 100; ++i) p100.push_back(Vec2{static_cast<float>((i * 37) % 100), 0.0f});
  // The number cut at each end is the point count divided by 50, rounded down: 0 for 49 points and
  // 2 for 100, where the sorted values 0 to 99 keep 2 to 97.
  EXPECT_EQ(trimmed_extents(p49, 0), (Extents{0, 48, 0, 96})) << "49 points: plain minimum and maximum";
  EXPECT_EQ(trimmed_extents(p100, 0), (Extents{2, 97, 0, 0})) << "100 points: two cut at each end";

  const std::vector<Vec2> corners = {{1, 0}, {0, 1}};
  // At 90 degrees u becomes y and v becomes -x, so (1, 0) gives u 0 and v -1, and (0, 1) gives u 1
  // and v 0. The zeros are compared with a tolerance because the float cosine of 90 degrees is not
  // exactly 0.
  const Extents turned = trimmed_extents(corners, 90);
  EXPECT_NEAR(turned.u_lo, 0, 1e-6f);
  EXPECT_FLOAT_EQ(turned.u_hi, 1);
  EXPECT_FLOAT_EQ(turned.v_lo, -1);
  EXPECT_NEAR(turned.v_hi, 0, 1e-6f);
}

// The selection the extents use must give exactly what a full sort in the total order gives.
TEST(TrimmedExtents, MatchesAFullSortForEveryCut) {
  // The counts lie around places where the cut changes: 49 points cut none and 50 cut one, 1599
  // cut 31 and 1600 cut 32.
  for (const int n : {1, 2, 49, 50, 99, 500, 1599, 1600, 1650, 5000}) {
    std::vector<Vec2> pts;
    // Seeding with the count gives each size its own points and the same ones on every run.
    synth::Rng rng(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) pts.push_back(Vec2{300 * rng.symmetric(), 200 * rng.symmetric()});
    if (n > 10) pts[3] = Vec2{-0.0f, 0.0f};  // both zeros present: the total order tells them apart
    if (n > 10) pts[4] = Vec2{0.0f, -0.0f};
    for (const float deg : {0.0f, 17.3f, 45.0f, 89.9f}) {
      // The factor turns degrees into radians. The results are compared without tolerance below,
      // so this rotation has to round just as the function's own does; rearranging the arithmetic
      // on one side can break the test.
      const float c = std::cos(deg * 0.017453292f);
      const float s = std::sin(deg * 0.017453292f);
      std::vector<float> u, v;
      for (const Vec2 p : pts) {
        u.push_back(p.x * c + p.y * s);
        v.push_back(p.y * c - p.x * s);
      }
      // Plain < treats -0 and +0 as equal and could leave them in either order. The total order
      // fixes their places, so there is one right value at each index.
      auto less = [](float a, float b) { return total_less(a, b); };
      std::sort(u.begin(), u.end(), less);
      std::sort(v.begin(), v.end(), less);
      const size_t k = static_cast<size_t>(n) / 50;
      const Extents want{u[k], u[n - 1 - k], v[k], v[n - 1 - k]};
      const Extents got = trimmed_extents(pts, deg);
      // Comparing keys instead of floats makes -0 and +0 count as different, which float equality
      // would hide.
      EXPECT_EQ(total_order_key(got.u_lo), total_order_key(want.u_lo)) << n << " at " << deg;
      EXPECT_EQ(total_order_key(got.u_hi), total_order_key(want.u_hi)) << n << " at " << deg;
      EXPECT_EQ(total_order_key(got.v_lo), total_order_key(want.v_lo)) << n << " at " << deg;
      EXPECT_EQ(total_order_key(got.v_hi), total_order_key(want.v_hi)) << n << " at " << deg;
    }
  }
}

TEST(SnapAngle, Cases) {
  struct Case {
    float in, want;
  };
  // The targets are multiples of a quarter of pi. Around 0 the reach ends between 0.25, which
  // snaps, and 0.27, which comes back unchanged. An angle near a full turn, such as 6.2, gives 0
  // and not two pi, and -3.0 gives plus pi, so a half turn has one form only.
  const Case cases[] = {
      {0.25f, 0.0f},         {0.27f, 0.27f},          {1.40f, 1.5707964f},  {-3.0f, kPi},
      {3.0f, kPi},           {0.9f, 0.7853982f},       {2.5f, 2.3561945f},   {-2.2f, -2.3561945f},
      {-0.8f, -0.7853982f},  {-1.5f, -1.5707964f},     {1.2f, 1.2f},         {6.2f, 0.0f},
      {-6.2f, 0.0f},         {0.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(snap_angle(c.in), c.want) << c.in;
  EXPECT_TRUE(std::isnan(snap_angle(kNan)));
}

TEST(AngleBetweenDeg, Cases) {
  struct Case {
    const char* name;
    Vec2 a, v, b;
    float want;
  };
  // The middle point is the vertex. A leg of zero length has no direction, and 90 is the agreed
  // answer for it. Legs of 5 and 9 in the same direction give 0, so length plays no part.
  const Case cases[] = {
      {"leg of zero length", {0, 0}, {0, 0}, {5, 0}, 90},
      {"same direction", {5, 0}, {0, 0}, {9, 0}, 0},
      {"opposite directions", {-5, 0}, {0, 0}, {9, 0}, 180},
      {"right angle", {0, 7}, {0, 0}, {9, 0}, 90},
      {"45 degrees", {3, 3}, {0, 0}, {9, 0}, 45},
  };
  for (const Case& c : cases) EXPECT_NEAR(angle_between_deg(c.a, c.v, c.b), c.want, 1e-4f) << c.name;
}

TEST(SharpestCorners, Cases) {
  const std::vector<Vec2> square_with_mid = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The middle point (5, 0) lies on a straight side with an angle of 180 degrees, so it loses to
  // the four right angles.
  EXPECT_EQ(sharpest_corners(square_with_mid, 4),
            (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  const std::vector<Vec2> triangle = {{0, 0}, {10, 0}, {0, 10}};
  // Asking for more corners than there are points gives no result rather than a shorter list.
  EXPECT_EQ(sharpest_corners(triangle, 4), std::nullopt);
  EXPECT_EQ(sharpest_corners(triangle, 3), triangle);
  // The sharpest vertex comes last in the polygon; the result keeps polygon order.
  const std::vector<Vec2> kite = {{0, 0}, {20, -3}, {40, 0}, {20, 30}, {20, 60}};
  // The angles are about 80, 163, 65, 146 and 18 degrees in list order. The three smallest belong
  // to the first, third and last point, and they are returned in that order, not by sharpness.
  EXPECT_EQ(sharpest_corners(kite, 3), (std::vector<Vec2>{{0, 0}, {40, 0}, {20, 60}}));
  // Zero corners of an empty polygon is a successful empty list, not a missing result.
  EXPECT_EQ(sharpest_corners(std::vector<Vec2>{}, 0), std::vector<Vec2>{});
}

TEST(RegularPolygonPoints, Cases) {
  // The arguments are the start angle, the step, the centre, the radius, and a range of indices
  // whose end is left out. Index 1 is a quarter turn on from (20, 20), at (10, 30).
  const auto four = regular_polygon_points(0, kPi / 2, {10, 20}, 10, 0, 4);
  ASSERT_EQ(four.size(), 4u);
  const Vec2 want[4] = {{20, 20}, {10, 30}, {0, 20}, {10, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(four[i].x, want[i].x, 1e-5f) << i;
    EXPECT_NEAR(four[i].y, want[i].y, 1e-5f) << i;
  }
  const auto tail = regular_polygon_points(0, kPi / 2, {10, 20}, 10, 2, 4);
  // Exact equality means that a point depends on its index alone: starting at index 2 gives the
  // same floats as starting at 0.
  EXPECT_EQ(tail, (std::vector<Vec2>{four[2], four[3]}));
  EXPECT_TRUE(regular_polygon_points(0, 1, {0, 0}, 1, 3, 3).empty());
  EXPECT_TRUE(regular_polygon_points(0, 1, {0, 0}, 1, 5, 3).empty());
}

TEST(ScoreShapeFit, Cases) {
  const std::vector<Vec2> ring = synth::positions(synth::circle({0, 0}, 50, 64));
  const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Vec2> centre = {{5, 5}};
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    RecognizedShape shape;
    std::optional<float> want;
  };
  // No outline and no points both give an empty result, while a polygon without vertices gives
  // infinity: it is an outline kind, but has no edge to be near. The centre of an ellipse is
  // nearest to the end of its shorter radius, hence 20 and not 30.
  const Case cases[] = {
      {"line has no outline", ring, LineShape{{0, 0}, {1, 1}}, std::nullopt},
      {"arrow has no outline", ring, ArrowShape{{0, 0}, {1, 1}, false}, std::nullopt},
      {"axes have no outline", ring, CoordinateSystemShape{}, std::nullopt},
      {"octahedron has no outline", ring, OctahedronShape{{0, 0}, 50, 50, 20}, std::nullopt},
      {"circle of 50 against radius 45", ring, CircleShape{{0, 0}, 45}, 5.0f},
      {"points on the square", square, RectangleShape{{Vec2{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 0.0f},
      {"centre of the square", centre, RhombusShape{{Vec2{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 5.0f},
      {"centre of a triangle edge", {{5, 0}}, TriangleShape{{Vec2{0, 0}, {10, 0}, {0, 10}}}, 0.0f},
      {"polygon includes the closing edge", {{0, 5}}, PolygonShape{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 0.0f},
      {"polygon without vertices", square, PolygonShape{}, kInf},
      {"ellipse centre: the shorter radius", {{3, 4}}, EllipseShape{{3, 4}, 30, 20, 0.3f}, 20.0f},
      {"empty point list", {}, CircleShape{{0, 0}, 45}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = score_shape_fit(c.pts, c.shape);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // Infinity minus infinity is NaN, so a tolerance check would fail even when both sides are
    // infinite.
    if (got && std::isinf(*c.want)) {
      EXPECT_EQ(*got, *c.want) << c.name;
    } else if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-4f) << c.name;
    }
  }
  // Points on a turned ellipse lie on its outline.
  const EllipseShape e{{100, 50}, 80, 30, 0.6f};
  // The figure holds its rotation in radians and the stroke generator takes degrees, hence the
  // factor: 0.6 becomes about 34.4.
  const auto on_e = synth::positions(synth::ellipse_arc(e.center, 80, 30, 0.6f * 57.29578f, 0, 360, 90));
  EXPECT_NEAR(*score_shape_fit(on_e, e), 0.0f, 1e-3f);
}

TEST(ShapeFitError, Cases) {
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    RecognizedShape shape;
    std::optional<float> want;
  };
  // The error is relative to the diagonal of the ink: an offset of 1 over a diagonal of 100 gives
  // 0.01. Ink with a diagonal below 0.001 has no usable scale and gets no error value, and neither
  // does a polygon of two vertices, since nothing is drawn.
  const Case cases[] = {
      {"single point: diagonal 0", {{5, 5}}, LineShape{{0, 0}, {10, 0}}, std::nullopt},
      {"no points", {}, LineShape{{0, 0}, {10, 0}}, std::nullopt},
      {"a shape that draws nothing", {{0, 0}, {10, 10}}, PolygonShape{{{0, 0}, {10, 10}}}, std::nullopt},
      {"ink on the line", {{0, 0}, {50, 0}, {100, 0}}, LineShape{{0, 0}, {100, 0}}, 0.0f},
      {"ink 1 beside a line, diagonal 100", {{0, 1}, {100, 1}}, LineShape{{0, 0}, {100, 0}}, 0.01f},
      {"diagonal below 0.001", {{0, 5}, {0, 5.0005f}}, LineShape{{0, 0}, {0, 10}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = shape_fit_error(c.pts, c.shape);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-6f) << c.name;
    }
  }
  // The drawn points of a closed outline end one sample short of corner 0 and are taken as an
  // open polyline: ink on the last stretch of the closing edge is measured to that last sample.
  const std::vector<Vec2> on_closing_edge = {{0, 5}, {0, 6}};
  const RectangleShape box{{Vec2{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
  // The last sample lies at (0, 10), so the two ink points are 5 and 4 away from it. The root of
  // the mean square is about 4.53, and the ink's diagonal of 1 leaves it unchanged.
  EXPECT_NEAR(*shape_fit_error(on_closing_edge, box), std::sqrt((25.0f + 16.0f) / 2.0f), 1e-5f);
}

}  // namespace
}  // namespace tavrin
