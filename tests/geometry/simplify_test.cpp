#include "geometry/simplify.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

StrokePoint sp(float x, float y) { return StrokePoint{x, y, 0.0, 0.5f}; }

std::vector<float> xs(const std::vector<StrokePoint>& pts) {
  std::vector<float> out;
  for (const StrokePoint& p : pts) out.push_back(p.x);
  return out;
}

TEST(SimplifyStrokePoints, Table) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::vector<StrokePoint> pts;
    std::vector<float> want_x;
  };
  const Case cases[] = {
      {"no points", {}, {}},
      {"one point", {sp(1, 1)}, {1}},
      {"two points", {sp(1, 1), sp(1, 1)}, {1, 1}},
      {"collinear", {sp(0, 0), sp(1, 0), sp(2, 0), sp(3, 0)}, {0, 3}},
      {"exactly at the tolerance is dropped", {sp(0, 0), sp(5, 0.75f), sp(10, 0)}, {0, 10}},
      {"beyond the tolerance is kept", {sp(0, 0), sp(5, 0.76f), sp(10, 0)}, {0, 5, 10}},
      {"corner of an L", {sp(0, 0), sp(10, 0), sp(10, 10)}, {0, 10, 10}},
      // Both inner points are 1 from the chord: the first is taken, and then the second lies
      // within the tolerance of the new chord.
      {"first of equal distances wins", {sp(0, 0), sp(1, 1), sp(2, 1), sp(3, 0)}, {0, 1, 3}},
      // Distances measured past the chord's ends go to the nearer end.
      {"projection clamped to the chord", {sp(0, 0), sp(-0.7f, 0), sp(10, 0)}, {0, 10}},
      {"nan point is dropped", {sp(0, 0), sp(nan, 5), sp(10, 0)}, {0, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(xs(simplify_stroke_points(c.pts)), c.want_x) << c.name;
}

TEST(SimplifyStrokePoints, ClosedLoopMeasuresFromItsStart) {
  const std::vector<StrokePoint> loop = {sp(0, 0), sp(0.3f, 0.2f), sp(10, 10), sp(0.2f, 0.3f), sp(0, 0)};
  const std::vector<StrokePoint> got = simplify_stroke_points(loop);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], sp(10, 10));
}

TEST(SimplifyStrokePoints, EqualDistancesAreComparedAfterTheRoot) {
  // Two points whose squared distances differ in the last bit but whose distances are the same
  // float: they are equally far, so the first one is kept.
  float a = 1.0f, b = 1.0f;
  for (float x = 1.0f; x < 1.001f; x = std::nextafter(x, 2.0f)) {
    const float y = std::nextafter(x, 2.0f);
    const float dx = x * x + 1.0f, dy = y * y + 1.0f;
    if (dx < dy && std::sqrt(dx) == std::sqrt(dy)) {
      a = x;
      b = y;
      break;
    }
  }
  ASSERT_NE(a, b);
  // A closed loop: distances are measured from the first point.
  const std::vector<StrokePoint> pts = {sp(0, 0), sp(a, 1), sp(b, 1), sp(0, 0)};
  const std::vector<StrokePoint> got = simplify_stroke_points(pts);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].x, a);
}

TEST(SimplifyStrokePoints, KeptPointsKeepAllFields) {
  const std::vector<StrokePoint> pts = {{0, 0, 1.0, 0.1f}, {5, 3, 1.5, 0.7f}, {10, 0, 2.0, 0.9f}};
  EXPECT_EQ(simplify_stroke_points(pts), pts);
}

TEST(SimplifyStrokePoints, LongZigzagNeedsNoDeepRecursion) {
  // Every turn of the zigzag is kept, and each split leaves one point on one side: a recursive
  // thinning would go as deep as the stroke is long.
  std::vector<StrokePoint> pts;
  for (int i = 0; i < 5000; ++i) pts.push_back(sp(static_cast<float>(i), (i % 2) ? 10.0f : 0.0f));
  EXPECT_EQ(simplify_stroke_points(pts).size(), pts.size());
}

TEST(SimplifyStrokeSpan, IgnoresSpansOutsideTheList) {
  const std::vector<StrokePoint> pts = {sp(0, 0), sp(5, 5), sp(10, 0)};
  std::vector<bool> keep(3, false);
  simplify_stroke_span(pts, 0, 7, keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, false, false}));
  simplify_stroke_span(pts, 0, 2, keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace tavrin
