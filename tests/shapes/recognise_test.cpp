/*
 * Draws synthetic strokes of known figures, passes them to the recogniser and checks which figure
 * comes back and with what geometry. The helpers turn corner lists into evenly spaced points, with
 * or without noise, and the tests build lines, arrows, crosses and octahedra from them. Several
 * tests also call a single fit or detector on the same points, which shows whether a figure was
 * not found, was found but not accepted, or won against another candidate. Page y grows downwards
 * throughout, so an angle of -90 degrees points up.
 */
#include "shapes/recognise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "shapes/candidates.h"
#include "shapes/fit.h"
#include "support/synthetic_strokes.h"

namespace tavrin {
namespace {

constexpr double kPiD = 3.14159265358979323846;
const synth::Noise kHand{21, 0.8f};

std::vector<Vec2> pts(const std::vector<StrokePoint>& s) { return synth::positions(s); }

// No noise unless asked for, unlike the closed loops below. Tests that compare coordinates exactly
// depend on this default.
std::vector<Vec2> path(std::vector<Vec2> corners, float spacing = 5, synth::Noise noise = {}) {
  return pts(synth::along_path(corners, spacing, noise));
}

std::vector<Vec2> loop(std::vector<Vec2> corners, float spacing = 5, synth::Noise noise = kHand) {
  return pts(synth::closed_path(corners, spacing, noise));
}

// A straight stroke of `length` from `start` at `deg` degrees, `count` evenly spaced points.
std::vector<Vec2> straight(Vec2 start, float length, float deg, int count) {
  // Both ends are included, so the count has to be at least 2 or the division is by zero. With 21
  // points over 100 units they are 5 apart.
  std::vector<Vec2> out;
  for (int i = 0; i < count; ++i) out.push_back(synth::polar(start, length * i / (count - 1), deg));
  return out;
}

// An L: from the end of the first leg to the corner, then along the second leg.
std::vector<Vec2> ell(Vec2 corner, float leg, float first_deg, float second_deg) {
  return path({synth::polar(corner, leg, first_deg), corner, synth::polar(corner, leg, second_deg)});
}

// The figure of an octahedron drawn as one stroke along all twelve edges.
std::vector<Vec2> octahedron_stroke(Vec2 c, float rx, float ry, float depth, synth::Noise noise) {
  // The four points of the middle ring are skewed: N lies below the centre line by the depth and F
  // above it by the same amount, each moved sideways by a fifth of the radius. Without that shift
  // both would fall on the vertical through T and B.
  const Vec2 L{c.x - rx, c.y}, R{c.x + rx, c.y}, N{c.x - 0.2f * rx, c.y + depth}, F{c.x + 0.2f * rx, c.y - depth};
  const Vec2 T{c.x, c.y - ry}, B{c.x, c.y + ry};
  // Four edges meet at each of the six corners, so one closed stroke can run along all twelve
  // without repeating any: first the ring, then up and down through T and B.
  return path({L, N, R, F, L, T, N, B, R, T, F, B, L}, 5, noise);
}

// A shaft from `start` to `tip` with barbs of `barb` units at `spread` degrees off the shaft.
std::vector<Vec2> arrow_stroke(Vec2 start, Vec2 tip, float barb, float spread, bool both_sides = true) {
  // This is the direction from the tip back to the start, so the barbs are measured from the shaft
  // itself. For a shaft running right it is 180 degrees, and a spread of 30 puts the barbs at 210
  // and 150.
  const float back = static_cast<float>(std::atan2(start.y - tip.y, start.x - tip.x) * 180.0 / kPiD);
  std::vector<Vec2> c = {start, tip, synth::polar(tip, barb, back + spread)};
  if (both_sides) {
    // The pen cannot lift within one stroke, so it runs back to the tip before the second barb.
    c.push_back(tip);
    c.push_back(synth::polar(tip, barb, back - spread));
  }
  return path(c, 5, kHand);
}

const char* kind_name(const std::optional<RecognizedShape>& s) {
  // Indexed by the numeric value of the kind, so the order has to match the enumeration, and a new
  // kind needs its entry here or the lookup leaves the array.
  static const char* names[] = {"Line",      "Circle",   "Ellipse", "Arrow",   "Rectangle",
                                "CoordinateSystem", "Triangle", "Rhombus", "Polygon", "Octahedron"};
  return s ? names[static_cast<int>(s->kind())] : "none";
}

TEST(RecogniseShape, FigureByStroke) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    const char* want;
  };
  const Vec2 c{300, 300};
  // The two-point cases put the shortest accepted line between 9 and 12 units. The gentle curve is
  // a quarter circle of radius 200: about 314 long with ends about 283 apart, a ratio of 0.9,
  // which is too bent for a line and too open for the closed figures.
  const Case cases[] = {
      {"no points", {}, "none"},
      {"one point", {{5, 5}}, "none"},
      {"two points 12 apart", {{0, 0}, {12, 0}}, "Line"},
      {"two points 9 apart", {{0, 0}, {9, 0}}, "none"},
      {"gentle curve, ends 0.9 of its length apart", pts(synth::ellipse_arc(c, 200, 200, 0, 0, 90, 40)), "none"},
      {"round stroke of radius 50", pts(synth::circle(c, 50, 64, kHand)), "Circle"},
      {"ellipse 120 by 60", pts(synth::ellipse_arc(c, 120, 60, 20, 0, 360, 90, kHand)), "Ellipse"},
      {"triangle", loop({{100, 100}, {300, 120}, {180, 280}}), "Triangle"},
      {"upright square", loop({{100, 100}, {250, 100}, {250, 250}, {100, 250}}), "Rectangle"},
      {"rectangle at 30 degrees", loop({synth::polar(c, 0, 0), synth::polar(c, 220, 30), synth::polar(c, 249.9f, 59.6f),
                                        synth::polar(c, 110, 120)}),
       "Rectangle"},
      {"rhombus", loop({{200, 100}, {320, 200}, {200, 300}, {80, 200}}), "Rhombus"},
      {"pentagon", loop(synth::regular_corners(c, 90, 5, -90)), "Polygon"},
      {"hexagon", loop(synth::regular_corners(c, 90, 6, 0)), "Polygon"},
      {"octagon", loop(synth::regular_corners(c, 100, 8, 22.5f), 5, {}), "Polygon"},
      {"arrow", arrow_stroke({100, 300}, {400, 300}, 50, 30), "Arrow"},
      {"plus sign in one stroke", path({{100, 300}, {400, 300}, {250, 300}, {250, 150}, {250, 450}}, 5, kHand),
       "CoordinateSystem"},
      {"L with a right angle", ell(c, 150, -90, 0), "CoordinateSystem"},
      {"octahedron", octahedron_stroke(c, 100, 120, 35, kHand), "Octahedron"},
      {"scribble", pts(synth::scribble({300, 300}, 500, 4, 9)), "none"},
  };
  for (const Case& tc : cases) {
    // Compares the text. Comparing the two pointers would depend on whether equal literals share
    // storage.
    EXPECT_STREQ(kind_name(recognise_shape(std::span<const Vec2>(tc.points))), tc.want) << tc.name;
  }
}

TEST(RecogniseShape, StrokePointsGiveTheSameAsTheirPositions) {
  const auto stroke = synth::circle({300, 300}, 50, 64, kHand);
  const auto from_points = recognise_shape(stroke);  // how a stroke's point list is passed
  const auto positions = pts(stroke);
  // Two empty results would also be equal, so the assertion after this one is needed to show that
  // a figure was really found.
  EXPECT_EQ(from_points, recognise_shape(std::span<const Vec2>(positions)));
  ASSERT_TRUE(from_points);
  EXPECT_TRUE(from_points->is<CircleShape>());
}

TEST(RecogniseShape, LinesAreStraightenedNearThePageAxes) {
  struct Case {
    const char* name;
    float deg;
    std::optional<Vec2> end;  // none: no figure; otherwise the expected end
  };
  const Vec2 s{100, 100};
  // The last point of the stroke comes from the same call with the same length, since 100 * 20 /
  // 20 is exactly 100. That is why the ends can be compared for equality below.
  auto tip = [&](float deg) { return synth::polar(s, 100, deg); };
  // Straightening moves the end onto the axis and does not turn the line: at 3 degrees the end
  // keeps its x, so the length shrinks from 100 to about 99.9. At 4.5 degrees the end moves by 7.8
  // and the error comes to about 0.046 of the ink's diagonal, against about 0.031 at 3 degrees. At
  // 6 degrees nothing is straightened, so the line fits its ink again.
  const Case cases[] = {
      {"3 degrees off the horizontal", 3, Vec2{tip(3).x, s.y}},
      {"87 degrees", 87, Vec2{s.x, tip(87).y}},
      {"177 degrees", 177, Vec2{tip(177).x, s.y}},
      {"-93 degrees", -93, Vec2{s.x, tip(-93).y}},
      {"6 degrees keeps its slope", 6, tip(6)},
      {"45 degrees keeps its slope", 45, tip(45)},
      {"4.5 degrees: the straightened line lies too far from the ink", 4.5f, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto points = straight(s, 100, c.deg, 21);
    const auto got = recognise_shape(std::span<const Vec2>(points));
    if (!c.end) {
      EXPECT_FALSE(got) << c.name << " gave " << kind_name(got);
      continue;
    }
    ASSERT_TRUE(got && got->is<LineShape>()) << c.name << " gave " << kind_name(got);
    EXPECT_EQ(got->as<LineShape>().start, s) << c.name;
    EXPECT_EQ(got->as<LineShape>().end, *c.end) << c.name;
  }
}

TEST(RecogniseShape, CircleWinsOverTheOtherClosedFits) {
  const auto ring = pts(synth::circle({300, 300}, 50, 64, kHand));
  // Without a rival the test would prove nothing about the choice, so this first shows that
  // another closed fit succeeds on the same ink.
  EXPECT_TRUE(fit_triangle(ring)) << "the triangle fit also finds something";
  const auto got = recognise_shape(std::span<const Vec2>(ring));
  ASSERT_TRUE(got && got->is<CircleShape>());
  EXPECT_NEAR(got->as<CircleShape>().radius, 50, 1);
  EXPECT_NEAR(got->as<CircleShape>().center.x, 300, 1);
}

TEST(RecogniseShape, UprightSquareFitsBothRectangleAndRhombusAndTheRectangleWins) {
  const auto square = loop({{100, 100}, {250, 100}, {250, 250}, {100, 250}});
  const auto rect = fit_rectangle(square);
  const auto rhombus = fit_rhombus(square);
  ASSERT_TRUE(rect && rhombus);
  // Both figures have an outline and the ink is not empty, so a score exists and can be read
  // directly.
  const float rect_score = *score_shape_fit(square, *rect);
  const float rhombus_score = *score_shape_fit(square, *rhombus);
  // A lower score is better, and the rhombus has to score below two thirds of the rectangle to
  // win: against 0.6 it would need less than 0.4. This makes sure that the stroke really is a case
  // where the rectangle should be kept.
  ASSERT_GE(rhombus_score, rect_score * 0.6666667f) << "the rhombus is not two thirds better";
  const auto got = recognise_shape(std::span<const Vec2>(square));
  ASSERT_TRUE(got && got->is<RectangleShape>());
  // The fitted rectangle has to come through unchanged, so any adjustment between the fit and the
  // result would show here.
  EXPECT_EQ(got->as<RectangleShape>(), *rect);
}

TEST(RecogniseShape, AxisCross) {
  // Horizontal 100 … 400 at y 300, vertical 150 … 450 at x 250, drawn in one stroke.
  const auto plus = path({{100, 300}, {400, 300}, {250, 300}, {250, 150}, {250, 450}});
  const auto got = recognise_shape(std::span<const Vec2>(plus));
  ASSERT_TRUE(got && got->is<CoordinateSystemShape>()) << kind_name(got);
  const auto& axes = got->as<CoordinateSystemShape>();
  EXPECT_EQ(axes.origin, (Vec2{250, 300}));
  EXPECT_EQ(axes.x_axis_end, (Vec2{400, 300}));
  EXPECT_EQ(axes.y_axis_end, (Vec2{250, 150})) << "the upper end";
  EXPECT_TRUE(axes.with_arrows);
  // Has to hold before the ends are read. Their order is horizontal axis first, then vertical.
  ASSERT_TRUE(axes.negative_ends);
  EXPECT_EQ((*axes.negative_ends)[0], (Vec2{100, 300}));
  EXPECT_EQ((*axes.negative_ends)[1], (Vec2{250, 450}));

  // The left arm is long enough in itself (at least 1.5 w) but shorter than a fifth of its axis.
  const auto short_arm = path({{190, 300}, {650, 300}, {250, 300}, {250, 200}, {250, 400}});
  // The horizontal runs from 190 to 650, so a fifth of it is 92, and the left arm is only 60.
  EXPECT_FALSE(detect_axis_cross(short_arm));
  const auto other = recognise_shape(std::span<const Vec2>(short_arm));
  // The stroke may still be taken for some other figure, even axes without negative ends. Only a
  // full cross is ruled out.
  EXPECT_FALSE(other && other->is<CoordinateSystemShape>() && other->as<CoordinateSystemShape>().negative_ends)
      << kind_name(other);
}

TEST(RecogniseShape, Arrows) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::optional<ArrowShape> want;
  };
  const Vec2 s{100, 300}, e{400, 300};
  // Starts at a barb of the first head, passes through its tip to the second barb, returns, and
  // follows the shaft to the second head. The barbs at the left end point right, at plus and minus
  // 30 degrees, and those at the right end at 150 and 210.
  std::vector<Vec2> both = {synth::polar(s, 50, 30), s, synth::polar(s, 50, -30), s, e,
                            synth::polar(e, 50, 150), e, synth::polar(e, 50, 210)};
  // The shaft is drawn first, from right to left, and the head comes where it ends, so the
  // expected arrow starts at the right and points left.
  std::vector<Vec2> head_at_start = {e, s, synth::polar(s, 50, 30), s, synth::polar(s, 50, -30)};
  const Case cases[] = {
      {"shaft then a V head", arrow_stroke(s, e, 50, 30), ArrowShape{s, e, false}},
      {"head at both ends", path(both, 5, kHand), ArrowShape{s, e, true}},
      {"drawn from the tail of a leftward arrow", path(head_at_start, 5, kHand), ArrowShape{e, s, false}},
      {"barbs on one side only", arrow_stroke(s, e, 50, 30, false), std::nullopt},
      {"barbs 85 degrees off the shaft", arrow_stroke(s, e, 50, 85), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = recognise_shape(std::span<const Vec2>(c.points));
    // Another figure or none at all is fine here, as long as it is not an arrow.
    if (!c.want) {
      EXPECT_FALSE(got && got->is<ArrowShape>()) << c.name;
      continue;
    }
    ASSERT_TRUE(got && got->is<ArrowShape>()) << c.name << " gave " << kind_name(got);
    const auto& a = got->as<ArrowShape>();
    EXPECT_EQ(a.double_head, c.want->double_head) << c.name;
    // The noise moves the ends and the barbs can blur the tip, so x gets some room. The y values
    // have to be equal, because a shaft this close to horizontal is straightened.
    EXPECT_NEAR(a.start.x, c.want->start.x, 6) << c.name;
    EXPECT_NEAR(a.end.x, c.want->end.x, 6) << c.name;
    EXPECT_EQ(a.end.y, a.start.y) << c.name << ": straightened";
  }
}

TEST(RecogniseShape, ArrowIsReturnedWithoutAFitCheck) {
  // Long barbs spread wide lie far from the small head the figure draws.
  const auto points = arrow_stroke({100, 300}, {400, 300}, 110, 70);
  const auto arrow = detect_arrow(points);
  ASSERT_TRUE(arrow);
  // Shows that a fit check would have mattered: the error is above 0.04, and yet the recogniser
  // returns the arrow below.
  EXPECT_GT(*shape_fit_error(points, *arrow), 0.04f);
  const auto got = recognise_shape(std::span<const Vec2>(points));
  ASSERT_TRUE(got && got->is<ArrowShape>()) << kind_name(got);
}

TEST(RecogniseShape, CoordinateSystemFromAnL) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool detected;  // by the L test alone
    bool found;     // and accepted
  };
  const Vec2 c{300, 300};
  // The angle between the legs decides detection: 95 degrees passes and 105 does not. The last
  // case has a perfect right angle and is detected, but its axes are drawn upright, so the end of
  // each leg lies 150 * sin(30) = 75 units off its axis and the figure is not accepted.
  const Case cases[] = {
      {"corner at 95 degrees, one leg horizontal", ell(c, 150, -95, 0), true, true},
      {"corner at 90 degrees, drawn from the right", ell(c, 150, 0, -90), true, true},
      {"corner at 105 degrees", ell(c, 150, -105, 0), false, false},
      {"turned by 30 degrees: the upright axes lie too far from the ink", ell(c, 150, -60, 30), true, false},
  };
  for (const Case& tc : cases) {
    // Checked apart from the full recognition, so a failure tells whether detection or acceptance
    // changed.
    EXPECT_EQ(detect_coordinate_system(tc.points).has_value(), tc.detected) << tc.name;
    const auto got = recognise_shape(std::span<const Vec2>(tc.points));
    if (!tc.found) {
      EXPECT_FALSE(got && got->is<CoordinateSystemShape>()) << tc.name;
      continue;
    }
    ASSERT_TRUE(got && got->is<CoordinateSystemShape>()) << tc.name << " gave " << kind_name(got);
    const auto& axes = got->as<CoordinateSystemShape>();
    EXPECT_FALSE(axes.negative_ends) << tc.name;
    EXPECT_TRUE(axes.with_arrows) << tc.name;
    // The corner is a point of the noise-free stroke and has to be taken over exactly.
    EXPECT_EQ(axes.origin, c) << tc.name;
    EXPECT_EQ(axes.x_axis_end.y, c.y) << tc.name << ": exactly horizontal";
    EXPECT_EQ(axes.y_axis_end.x, c.x) << tc.name << ": exactly vertical";
    EXPECT_NEAR(axes.x_axis_end.x, c.x + 150, 1e-3f) << tc.name;
    // The axis keeps the full length of the leg. Dropping the end of the leg at -95 degrees onto
    // the vertical would give only 150 * cos(5), about 149.4, and fail this tolerance. Lines are
    // straightened the other way, by moving the end onto the axis.
    EXPECT_NEAR(axes.y_axis_end.y, c.y - 150, 1e-3f) << tc.name << ": the leg ran upwards";
  }
}

TEST(RecogniseShape, Octahedron) {
  const auto points = octahedron_stroke({300, 300}, 100, 120, 35, kHand);
  const auto got = recognise_shape(std::span<const Vec2>(points));
  ASSERT_TRUE(got && got->is<OctahedronShape>()) << kind_name(got);
  const auto& o = got->as<OctahedronShape>();
  // The stroke carries noise, so the centre and radii are only near the drawn values.
  EXPECT_NEAR(o.center.x, 300, 1.5f);
  EXPECT_NEAR(o.center.y, 300, 1.5f);
  EXPECT_NEAR(o.radius_x, 100, 1.5f);
  EXPECT_NEAR(o.radius_y, 120, 1.5f);
  // The depth is not measured from the ink but derived from the horizontal radius, hence the exact
  // comparison. The stroke was drawn with the same ratio, 35 to 100.
  EXPECT_EQ(o.depth, 0.35f * o.radius_x);
}

TEST(RecogniseShape, ClosedStrokeWhoseBestCandidateFailsFallsThroughToNone) {
  // A loop wobbling by up to 30 % of its radius: the circle fit still takes it, acceptance does not,
  // and no later test finds anything in a closed stroke without a centre.
  std::vector<Vec2> wobble;
  synth::Rng rng(4);
  // 91 points at steps of 4 degrees make a full turn, with the last at the angle of the first.
  // Their radii differ, so the loop need not close exactly.
  for (int i = 0; i <= 90; ++i) {
    const float r = 100 * (1 + 0.3f * rng.symmetric());
    wobble.push_back(synth::polar({300, 300}, r, 4.0f * i));
  }
  const auto circle = fit_circle(wobble);
  ASSERT_TRUE(circle);
  // Confirms that the circle is found but lies too far from the ink, so the missing figure below
  // comes from acceptance and not from a failed fit.
  EXPECT_GT(*shape_fit_error(wobble, *circle), 0.04f);
  EXPECT_FALSE(recognise_shape(std::span<const Vec2>(wobble))) << kind_name(recognise_shape(std::span<const Vec2>(wobble)));
}

TEST(RecogniseShape, FiguresHoldingNonFiniteNumbersAreNeverAccepted) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Vec2> ink = {{0, 0}, {100, 0}};
  // Arrows are accepted without a fit check, so only a test of the numbers themselves can turn
  // this one down.
  EXPECT_FALSE(is_accepted(ink, ArrowShape{{0, 0}, {inf, 0}, false}));
  EXPECT_FALSE(is_accepted(ink, LineShape{{0, 0}, {100, std::nanf("")}}));
  // The arrow is fifty times as long as the ink and still passes, which separates the finite check
  // from any judgement of fit.
  EXPECT_TRUE(is_accepted(ink, ArrowShape{{0, 0}, {5000, 0}, false})) << "an arrow needs no fit";
  EXPECT_TRUE(is_accepted(ink, LineShape{{0, 0}, {100, 0}}));
}

}  // namespace
}  // namespace tavrin
