/*
 * Draws strokes of known figures, some exact and some with noise, and checks which figures the
 * fitters find in them and with what geometry. The usual path is from corners or radii through a
 * synthetic stroke and pts() to a fitter, whose optional result is tested for presence before its
 * shape is compared. Many cases come in pairs just inside and just outside a limit. Others check
 * the tidying a fitter does after recognition, such as snapping a direction to the page axes or
 * making sides equal. Each fitter is tested by itself; no test here chooses between two that both
 * accept a stroke.
 */
#include "shapes/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "shapes/fit.h"
#include "support/synthetic_strokes.h"

namespace tavrin {
namespace {

// The float nearest to pi/2. The ellipse cases compare with it at a tolerance of 0, so a value
// rounded differently would fail.
constexpr float kHalfPi = 1.5707964f;
constexpr double kPiD = 3.14159265358979323846;

std::vector<Vec2> pts(const std::vector<StrokePoint>& s) { return synth::positions(s); }

float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The result lies between -180 and 180 degrees and is measured from the positive x axis.
float direction_deg(Vec2 from, Vec2 to) {
  return static_cast<float>(std::atan2(to.y - from.y, to.x - from.x) * 180.0 / kPiD);
}

// A triangle from its first corner, the direction and length of its first side and the angles
// at its first two corners.
std::array<Vec2, 3> triangle_by_angles(Vec2 c0, float dir_deg, float side01, float a0, float a1) {
  // The angles of a triangle add up to 180 degrees, so two of them and one side fix it.
  const double a2 = 180.0 - a0 - a1;
  // By the law of sines a side is proportional to the sine of the angle opposite: side02 faces the
  // second corner, side01 the third. With side01 = 200 and angles 88 and 50, the third angle is 42
  // and side02 is 200 * 0.766 / 0.669, about 229.
  const double side02 = side01 * std::sin(a1 * kPiD / 180.0) / std::sin(a2 * kPiD / 180.0);
  return {c0, synth::polar(c0, side01, dir_deg), synth::polar(c0, static_cast<float>(side02), dir_deg + a0)};
}

// A quadrilateral from its diagonals: the first along `dir_deg`, the second turned by `between_deg`.
std::vector<Vec2> quad_by_diagonals(Vec2 o, float d1, float d2, float dir_deg, float between_deg) {
  // Corners go round the figure, so 0 and 2 are the ends of the first diagonal, 1 and 3 those of
  // the second. Both diagonals have their middle at `o`; only the angle between them decides how
  // far the figure is from a rhombus.
  return {synth::polar(o, d1 / 2, dir_deg + 180), synth::polar(o, d2 / 2, dir_deg + between_deg + 180),
          synth::polar(o, d1 / 2, dir_deg), synth::polar(o, d2 / 2, dir_deg + between_deg)};
}

// Eight points on the axes at exactly `r` from (100, 100): a mean radius of exactly r.
std::vector<Vec2> axis_ring(float r) {
  // For r = 10 the coordinates are 90, 100 and 110, which floats hold exactly. A case can thus sit
  // right on a limit without rounding pushing it across.
  std::vector<Vec2> out;
  for (int round = 0; round < 2; ++round) {
    out.push_back({100 + r, 100});
    out.push_back({100, 100 + r});
    out.push_back({100 - r, 100});
    out.push_back({100, 100 - r});
  }
  return out;
}

const synth::Noise kHand{11, 0.8f};

TEST(Gates, OpenOrShortStrokesGetNoClosedFigure) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
  };
  // The half circle has its ends 160 apart on a length of about 251, which gives the 0.64 in its
  // name. The straight line is the extreme, with a gap as long as the stroke. The small circle is
  // closed and is refused for its size.
  const Case cases[] = {
      {"half circle (gap 0.64 of the length)", pts(synth::ellipse_arc({200, 200}, 80, 80, 0, 0, 180, 60))},
      {"straight line", pts(synth::along_path(std::vector<Vec2>{{0, 0}, {300, 0}}, 5))},
      {"three points", {{0, 0}, {100, 0}, {50, 80}}},
      {"closed but tiny", pts(synth::circle({10, 10}, 4, 40))},
  };
  // Every fitter gets every stroke, so one that skips the common conditions shows up here.
  for (const Case& c : cases) {
    EXPECT_FALSE(fit_circle(c.points)) << c.name;
    EXPECT_FALSE(fit_ellipse(c.points)) << c.name;
    EXPECT_FALSE(fit_triangle(c.points)) << c.name;
    EXPECT_FALSE(fit_rectangle(c.points)) << c.name;
    EXPECT_FALSE(fit_rhombus(c.points)) << c.name;
    EXPECT_FALSE(recognise_polygon(c.points)) << c.name;
  }
}

TEST(FitCircle, Cases) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::optional<CircleShape> want;  // compared with a tolerance of 0.5
  };
  // The radius found is the mean distance from the centre. For the square that is neither the half
  // side 50 nor the half diagonal 70.7 but about 57.4, the average along its edge. A square is
  // thus accepted as a circle too, so a result from this fitter alone does not mean that the
  // stroke was round.
  const Case cases[] = {
      {"mean radius 9", axis_ring(9), std::nullopt},
      {"mean radius 10 passes", axis_ring(10), CircleShape{{100, 100}, 10}},
      {"drawn circle", pts(synth::circle({300, 200}, 50, 64, kHand)), CircleShape{{300, 200}, 50}},
      {"square: corners 41 % out, spread below 22 %",
       pts(synth::closed_path(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 5)),
       CircleShape{{50, 50}, 57.4f}},
      {"thin ellipse spreads too much", pts(synth::ellipse_arc({200, 200}, 120, 30, 0, 0, 360, 80)), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = fit_circle(c.points);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->center.x, c.want->center.x, 0.5f) << c.name;
    EXPECT_NEAR(got->center.y, c.want->center.y, 0.5f) << c.name;
    EXPECT_NEAR(got->radius, c.want->radius, 0.5f) << c.name;
  }
  // Exact, unlike the comparison in the loop: a radius of 10 is the smallest case accepted here,
  // and the mean must not come out a little below it.
  EXPECT_EQ(fit_circle(axis_ring(10))->radius, 10.0f);
}

TEST(FitEllipse, Cases) {
  struct Case {
    const char* name;
    float rx, ry, rotation_deg;
    bool found;
    float want_rotation;  // radians
    float rotation_tolerance;
  };
  // A rotation tolerance of 0 marks angles that are snapped and so must match exactly; the cases
  // at 10 and 100 degrees keep a measured angle. An axis at 100 degrees is the same line as one at
  // -80, which is -1.3963 radians.
  const Case cases[] = {
      {"half axes 60 and 55 are left to the circle", 60, 55, 0, false, 0, 0},
      {"half axes 60 and 50", 60, 50, 0, true, 0, 0},
      {"main axis at 5 degrees is put on the page axis", 100, 50, 5, true, 0, 0},
      {"main axis at 10 degrees keeps its angle", 100, 50, 10, true, 0.1745f, 0.01f},
      {"tall ellipse turns by +pi/2", 40, 90, 0, true, kHalfPi, 0},
      {"main axis at -90 degrees also gives +pi/2", 90, 40, -90, true, kHalfPi, 0},
      {"main axis at 100 degrees lies at -80", 90, 40, 100, true, -1.3963f, 0.01f},
      {"short half axis below 5", 100, 4, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto got = fit_ellipse(pts(synth::ellipse_arc({250, 200}, c.rx, c.ry, c.rotation_deg, 0, 360, 96, {3, 0.3f})));
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->rotation, c.want_rotation, c.rotation_tolerance) << c.name;
    // Turning an ellipse by half a circle changes nothing, so one half-open range gives each axis
    // a single value. The lower end is excluded: an upright ellipse is +pi/2, never -pi/2.
    EXPECT_GT(got->rotation, -kHalfPi) << c.name;
    EXPECT_LE(got->rotation, kHalfPi) << c.name;
    // radius_x is the longer half axis however the ellipse was drawn. The tall one, 40 by 90, must
    // come back with radius_x near 90 and a quarter turn.
    const float major = std::max(c.rx, c.ry);
    const float minor = std::min(c.rx, c.ry);
    // The trimmed extents lie slightly inside the tips.
    EXPECT_LE(got->radius_x, major + 0.5f) << c.name;
    EXPECT_GE(got->radius_x, major * 0.95f) << c.name;
    EXPECT_NEAR(got->radius_y, minor, minor * 0.06f) << c.name;
    EXPECT_NEAR(got->center.x, 250, 1) << c.name;
    EXPECT_NEAR(got->center.y, 200, 1) << c.name;
  }
}

TEST(FitTriangle, Cases) {
  struct Case {
    const char* name;
    float a0, a1, dir_deg;
    bool found;
  };
  // The third angles of the first two cases are 83 and 82.5 degrees, so the first corner is the
  // sharpest one in both and decides whether the triangle is accepted.
  const Case cases[] = {
      {"a 17 degree corner", 17, 80, 10, false},
      {"an 18.5 degree corner", 18.5f, 79, 10, true},
      {"right-angled", 88, 50, 10, true},
      {"nearly equilateral", 62, 58, 25, true},
      {"isosceles", 70, 70, 5, true},
      {"scalene", 50, 100, 30, true},
  };
  for (const Case& c : cases) {
    const auto tri = triangle_by_angles({100, 100}, c.dir_deg, 200, c.a0, c.a1);
    EXPECT_EQ(fit_triangle(pts(synth::closed_path(tri, 5, kHand))).has_value(), c.found) << c.name;
  }
  EXPECT_FALSE(fit_triangle(pts(synth::closed_path(std::vector<Vec2>{{0, 0}, {12, 0}, {6, 200}}, 5))))
      << "a side below 15";
}

// The corner drawn at 88 degrees becomes a true right angle and stays the fixed point for both
// legs. They are turned, not stretched: the first from 10 degrees to 0, the second from 98 to 90,
// with lengths near 200 and 229.
TEST(FitTriangle, RightAngleSnapsTheNextLegAndKeepsBothLengths) {
  const auto tri = triangle_by_angles({100, 100}, 10, 200, 88, 50);
  const auto got = fit_triangle(pts(synth::closed_path(tri, 5, kHand)));
  ASSERT_TRUE(got);
  const auto& c = got->corners;
  EXPECT_EQ(c[1].y, c[0].y) << "the leg at 10 degrees snaps to 0";
  EXPECT_EQ(c[2].x, c[0].x) << "the other leg stands exactly perpendicular";
  // Perpendicular alone would allow the leg to point either way; without this check a triangle
  // flipped over its first leg would pass.
  EXPECT_GT(c[2].y, c[0].y) << "on the side where the third corner lay";
  EXPECT_NEAR(dist(c[0], c[1]), dist(tri[0], tri[1]), 2.0f);
  EXPECT_NEAR(dist(c[0], c[2]), dist(tri[0], tri[2]), 2.0f);
}

// Angles of 62, 58 and 60 degrees are close enough to be made equal. The centre of gravity has to
// stay where it was drawn, so that the figure does not jump on the page.
TEST(FitTriangle, NearlyEquilateralBecomesExact) {
  const auto tri = triangle_by_angles({100, 100}, 25, 200, 62, 58);
  const auto got = fit_triangle(pts(synth::closed_path(tri, 5, kHand)));
  ASSERT_TRUE(got);
  const auto& c = got->corners;
  const float s01 = dist(c[0], c[1]), s12 = dist(c[1], c[2]), s20 = dist(c[2], c[0]);
  EXPECT_NEAR(s01, s12, 1e-3f);
  EXPECT_NEAR(s12, s20, 1e-3f);
  const Vec2 g{(tri[0].x + tri[1].x + tri[2].x) / 3, (tri[0].y + tri[1].y + tri[2].y) / 3};
  EXPECT_NEAR((c[0].x + c[1].x + c[2].x) / 3, g.x, 1.5f);
  EXPECT_NEAR((c[0].y + c[1].y + c[2].y) / 3, g.y, 1.5f);
}

// Base angles of 70 and 72 degrees leave 38 at the apex. The stroke has no noise, because the apex
// is compared exactly with the corner it was drawn from.
TEST(FitTriangle, IsoscelesGetsEqualLegsAndKeepsTheApex) {
  const auto tri = triangle_by_angles({100, 100}, 5, 200, 70, 72);  // apex: the third corner
  const auto got = fit_triangle(pts(synth::closed_path(tri, 5)));
  ASSERT_TRUE(got);
  const auto& c = got->corners;
  EXPECT_EQ(c[2], tri[2]) << "the apex stays";
  EXPECT_NEAR(dist(c[2], c[0]), dist(c[2], c[1]), 1e-3f);
}

TEST(FitRectangle, Cases) {
  const std::vector<Vec2> box = {{0, 0}, {250, 0}, {250, 120}, {0, 120}};
  // Turns the box about its first corner and moves that corner to (300, 300). The others keep
  // their distance from it and have `deg` added to their own direction; the first has distance 0
  // and is placed directly.
  auto turned = [&](float deg) {
    std::vector<Vec2> out;
    for (const Vec2 p : box) {
      const float r = std::hypot(p.x, p.y);
      out.push_back(r == 0 ? Vec2{300, 300} : synth::polar({300, 300}, r, deg + direction_deg({0, 0}, p)));
    }
    return out;
  };
  {
    const auto got = fit_rectangle(pts(synth::closed_path(turned(7), 5, kHand)));
    ASSERT_TRUE(got) << "drawn at 7 degrees";
    const auto& c = got->corners;
    // At 7 degrees the rectangle is put on the page axes, so neighbouring corners must share a
    // coordinate exactly, not just nearly.
    EXPECT_EQ(c[0].y, c[1].y);
    EXPECT_EQ(c[1].x, c[2].x);
    EXPECT_EQ(c[2].y, c[3].y);
    EXPECT_EQ(c[3].x, c[0].x);
  }
  {
    const auto got = fit_rectangle(pts(synth::closed_path(turned(30), 5, {4, 0.4f})));
    ASSERT_TRUE(got) << "drawn at 30 degrees";
    // 30 degrees is too far from an axis to snap: the drawn direction and both side lengths are
    // kept within the tolerance for the noise.
    EXPECT_NEAR(direction_deg(got->corners[0], got->corners[1]), 30, 0.1f);
    EXPECT_NEAR(dist(got->corners[0], got->corners[1]), 250, 2);
    EXPECT_NEAR(dist(got->corners[1], got->corners[2]), 120, 2);
  }
  EXPECT_TRUE(fit_rectangle(pts(synth::rounded_closed_path(box, 20, 4, kHand)))) << "slightly rounded corners";
  // The short side is 120, so 15 % of it is 18: that is how far the ink may stay away from a
  // corner.
  EXPECT_FALSE(fit_rectangle(pts(synth::rounded_closed_path(box, 55, 4, kHand))))
      << "ink stays more than 15 % of the short side away from the corners";
  EXPECT_FALSE(fit_rectangle(pts(synth::circle({200, 200}, 80, 64, kHand)))) << "a circle";
}

TEST(FitRhombus, Cases) {
  struct Case {
    const char* name;
    std::vector<Vec2> corners;
    bool found;
  };
  // The first two cases differ only in the angle: 30 degrees off perpendicular is refused, 20 is
  // accepted. In the accepted kite the sides differ by a factor of about 1.3 (122 and 157), in the
  // refused one by more than 5 (47 and 261).
  const Case cases[] = {
      {"diagonals meeting at 60 degrees", quad_by_diagonals({200, 200}, 200, 160, 0, 60), false},
      {"diagonals meeting at 70 degrees", quad_by_diagonals({200, 200}, 200, 160, 0, 70), true},
      {"upright rhombus", {{200, 100}, {300, 200}, {200, 300}, {100, 200}}, true},
      {"kite with sides 122 and 157", {{0, 0}, {100, -70}, {240, 0}, {100, 70}}, true},
      {"sides too uneven (a long thin kite)", {{0, 0}, {40, -25}, {300, 0}, {40, 25}}, false},
  };
  for (const Case& c : cases) {
    const auto got = fit_rhombus(pts(synth::closed_path(c.corners, 5, kHand)));
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    if (!got) continue;
    // Diagonals that are perpendicular and halve each other make a rhombus, so these two checks
    // show that even the kite comes back as an exact one. The cosine is divided by both lengths,
    // which makes its tolerance independent of the size.
    const auto& r = got->corners;
    const Vec2 d1{r[2].x - r[0].x, r[2].y - r[0].y};
    const Vec2 d2{r[3].x - r[1].x, r[3].y - r[1].y};
    const float cosine = (d1.x * d2.x + d1.y * d2.y) / (std::hypot(d1.x, d1.y) * std::hypot(d2.x, d2.y));
    EXPECT_NEAR(cosine, 0, 1e-6f) << c.name << ": diagonals exactly perpendicular";
    EXPECT_NEAR((r[0].x + r[2].x) / 2, (r[1].x + r[3].x) / 2, 1e-3f) << c.name << ": diagonals bisect";
  }
}

// The second diagonal is drawn at 88 degrees. It follows the first one's snap to 0 and ends up
// exactly vertical, so corners 1 and 3 share their x.
TEST(FitRhombus, TheFirstDiagonalKeepsItsSnappedDirection) {
  const auto got = fit_rhombus(pts(synth::closed_path(quad_by_diagonals({200, 200}, 200, 160, 8, 80), 5, kHand)));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->corners[0].y, got->corners[2].y) << "8 degrees snaps to 0";
  EXPECT_EQ(got->corners[1].x, got->corners[3].x);
}

TEST(RecognisePolygon, Cases) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    size_t vertices;  // 0: none
    bool regular;
  };
  const Vec2 c{250, 250};
  std::vector<Vec2> stretched;  // a regular hexagon twice as wide as high
  // Only x is doubled, so the corners are no longer equally far from the centre: two lie at 160,
  // the other four at about 106.
  for (const Vec2 p : synth::regular_corners({0, 0}, 80, 6, 0)) stretched.push_back(Vec2{c.x + 2 * p.x, c.y + p.y});
  // Five, six and eight corners are recognised; seven and four are refused even when drawn well. A
  // hexagon of radius 14 is too small. An uneven hexagon is still a polygon, but its corners are
  // not moved onto a circle.
  const Case cases[] = {
      {"pentagon", pts(synth::closed_path(synth::regular_corners(c, 80, 5, -90), 5, kHand)), 5, true},
      {"hexagon of radius 40", pts(synth::closed_path(synth::regular_corners(c, 40, 6, 0), 3, kHand)), 6, true},
      // Drawn without jitter: the simplification measures from the line through the stroke's two
      // ends, whose direction jitter makes arbitrary, and an octagon's corners are the flattest.
      {"octagon", pts(synth::closed_path(synth::regular_corners(c, 90, 8, 22.5f), 5)), 8, true},
      {"heptagon", pts(synth::closed_path(synth::regular_corners(c, 80, 7, 0), 5, kHand)), 0, false},
      {"hexagon of radius 14", pts(synth::closed_path(synth::regular_corners(c, 14, 6, 0), 1, {2, 0.1f})), 0, false},
      {"square", pts(synth::closed_path(synth::regular_corners(c, 80, 4, 45), 5, kHand)), 0, false},
      {"stretched hexagon keeps its corners", pts(synth::closed_path(stretched, 5)), 6, false},
  };
  for (const Case& tc : cases) {
    const auto got = recognise_polygon(tc.points);
    // A missing result counts as 0 vertices, so one check covers both the refusal and the number
    // of corners.
    ASSERT_EQ(got ? got->vertices.size() : 0u, tc.vertices) << tc.name;
    if (!got) continue;
    const auto& v = got->vertices;
    // The mean of the vertices serves as the centre; the nearest and farthest vertex from it tell
    // a regular result from one left as drawn.
    Vec2 g{0, 0};
    for (const Vec2 p : v) g = Vec2{g.x + p.x, g.y + p.y};
    g = Vec2{g.x / v.size(), g.y / v.size()};
    float lo = 1e9f, hi = 0;
    for (const Vec2 p : v) {
      lo = std::min(lo, dist(p, g));
      hi = std::max(hi, dist(p, g));
    }
    if (tc.regular) {
      EXPECT_NEAR(lo, hi, 1e-3f) << tc.name << ": all vertices on one circle";
    } else {
      EXPECT_GT(hi - lo, 10) << tc.name;
    }
  }
}

TEST(RecognisePolygon, RegularPolygonStartsAtASnappedAngle) {
  // The first corner lies 10 degrees off the x axis as seen from the centre: it snaps to 0.
  const auto got = recognise_polygon(pts(synth::closed_path(synth::regular_corners({250, 250}, 80, 6, 10), 5)));
  ASSERT_TRUE(got);
  // The centre stays at (250, 250), so a first vertex at angle 0 has the centre's y and lies to
  // its right. The check on x excludes the opposite direction, 180 degrees.
  EXPECT_NEAR(got->vertices[0].y, 250, 0.05f);
  EXPECT_GT(got->vertices[0].x, 250);
}

TEST(RecognisePolygon, SmoothLoopFailsTheTurningConcentration) {
  // The corners are found (six of them, the closing point dropped) but the ink turns all along.
  const auto loop = pts(synth::rounded_closed_path(synth::regular_corners({250, 250}, 80, 6, 0), 40, 4, {5, 0.5f}));
  const float len = path_length(loop);
  // The tolerance is 4 % of the length, held between 6 and 30. This loop is a little shorter than
  // the sharp hexagon's 480, for which it would be 19.2, so neither limit applies.
  const auto corners = simplify_polyline(loop, std::clamp(0.04f * len, 6.0f, 30.0f));
  // Seven points are six corners and the closing point, which the next line shows to lie on the
  // first. Together they prove that the refusal below does not come from a wrong number of
  // corners.
  ASSERT_EQ(corners.size(), 7u);
  ASSERT_LT(dist(corners.front(), corners.back()), 1.0f);
  EXPECT_FALSE(recognise_polygon(loop));
  EXPECT_TRUE(recognise_polygon(pts(synth::rounded_closed_path(synth::regular_corners({250, 250}, 80, 6, 0), 4, 4))))
      << "the same hexagon with sharp corners";
}

}  // namespace
}  // namespace tavrin
