/*
 * Checks the triangle strips and sample points generated for recognised shapes, and the moving and
 * turning of the shapes themselves. Tables first fix the vertex and point counts of the variants;
 * later tests look at single positions, which depend on the order in which the strip is emitted.
 * Closed outlines and octahedron edges are also tested through their own functions, where corner
 * handling and edge order are easier to see. Transforms act in place on a copy and are compared
 * with a whole expected shape, so fields that should stay unchanged are checked too.
 */
#include "geometry/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavrin {
namespace {

const Rgba kInk{0.1f, 0.2f, 0.3f, 1.0f};

Vec2 pos(const Vertex& v) { return Vec2{v.pos[0], v.pos[1]}; }

void expect_near(Vec2 got, Vec2 want, const std::string& what, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

// Corners run (0, 0), (side, 0), (side, side), (0, side). The miter test relies on this order, as
// it decides which vertex of a pair lies inside.
RectangleShape square(float side) { return RectangleShape{{Vec2{0, 0}, {side, 0}, {side, side}, {0, side}}}; }

TEST(ShapeGeometry, CountsByVariant) {
  struct Case {
    const char* name;
    RecognizedShape shape;
    float width;
    size_t vertices;
    size_t points;
  };
  const CoordinateSystemShape axes{{0, 0}, {200, 0}, {0, -200}, false, std::nullopt};
  CoordinateSystemShape axes_arrows = axes;
  axes_arrows.with_arrows = true;
  CoordinateSystemShape axes_neg = axes;
  axes_neg.negative_ends = std::array<Vec2, 2>{Vec2{-150, 0}, Vec2{0, 150}};
  CoordinateSystemShape axes_neg_arrows = axes_neg;
  axes_neg_arrows.with_arrows = true;
  // Vertex counts add up from strip pieces, with two extra vertices per join. A shaft has 4 and an
  // arrow head 3, so an arrow has 4 + 2 + 3 = 9 and a double arrow 9 + 2 + 3 = 14. Two axes make 4
  // + 2 + 4 = 10, and each head adds 5, hence 20 with two heads and 30 with four. A mitred outline
  // has a pair per corner plus a closing pair, so a triangle has 8. The octahedron's 12 edges and
  // 11 joins give 48 + 22 = 70.
  const Case cases[] = {
      {"line of length 0", LineShape{{3, 4}, {3, 4}}, 5, 4, 2},
      {"line of length 10", LineShape{{0, 0}, {10, 0}}, 5, 4, 2},
      {"line of length 12", LineShape{{0, 0}, {12, 0}}, 5, 4, 3},
      {"circle", CircleShape{{50, 50}, 30}, 4, 130, 64},
      {"circle smaller than the half width", CircleShape{{0, 0}, 0.5f}, 8, 130, 64},
      // Ellipse: 96 corners of two vertices each plus the closing pair; every edge is shorter
      // than 10 units, so it gets the minimum of two points.
      {"ellipse", EllipseShape{{0, 0}, 100, 60, 0.3f}, 4, 194, 192},
      {"arrow", ArrowShape{{0, 0}, {100, 0}, false}, 2, 9, 21 + 3},
      {"double arrow", ArrowShape{{0, 0}, {100, 0}, true}, 2, 14, 4 + 21 + 3},
      // 100-unit edges give ⌈100/10⌉ = 10 points each.
      {"rectangle", square(100), 4, 10, 40},
      {"rhombus", RhombusShape{{Vec2{0, 50}, {50, 0}, {100, 50}, {50, 100}}}, 4, 10, 4 * 8},
      {"triangle", TriangleShape{{Vec2{0, 0}, {100, 0}, {50, 80}}}, 4, 8, 10 + 10 + 10},
      {"polygon of two vertices", PolygonShape{{{0, 0}, {10, 0}}}, 4, 0, 0},
      {"empty polygon", PolygonShape{}, 4, 0, 0},
      {"pentagon", PolygonShape{{{0, 0}, {20, 0}, {30, 15}, {10, 30}, {-10, 15}}}, 4, 12, 2 + 2 + 3 + 3 + 2},
      {"axes", axes, 4, 10, 3},
      {"axes with arrows", axes_arrows, 4, 20, 3},
      {"axes with negative ends", axes_neg, 4, 10, 7},
      {"axes with negative ends and arrows", axes_neg_arrows, 4, 30, 7},
      // Edges of length 20.x (ring: |(8, 3)| etc.) give ⌈len/15⌉ points each.
      {"octahedron", OctahedronShape{{0, 0}, 10, 20, 3}, 4, 70, 12 * 2},
  };
  for (const Case& c : cases) {
    const ShapeGeometry g = shape_geometry(c.shape, kInk, c.width);
    EXPECT_EQ(g.vertices.size(), c.vertices) << c.name;
    EXPECT_EQ(g.points.size(), c.points) << c.name;
    for (const StrokePoint& p : g.points) {
      // Generated points carry a fixed time and pressure, so these are compared exactly.
      EXPECT_EQ(p.t, 0.0) << c.name;
      EXPECT_EQ(p.p, 0.5f) << c.name;
    }
    for (const Vertex& v : g.vertices) EXPECT_EQ(v.color, kInk) << c.name;
  }
}

TEST(ShapeGeometry, LineSampling) {
  struct Case {
    const char* name;
    float length;
    std::vector<float> xs;
  };
  // The rows fit max(2, ⌈length/5⌉) points spread evenly with both ends included: length 16 gives
  // ⌈3.2⌉ = 4 points, 16/3 apart.
  const Case cases[] = {
      {"zero length", 0, {0, 0}},
      {"length 10: both ends", 10, {0, 10}},
      {"length 12: three points", 12, {0, 6, 12}},
      {"length 15", 15, {0, 7.5f, 15}},
      {"length 16", 16, {0, 16.0f / 3, 32.0f / 3, 16}},
  };
  for (const Case& c : cases) {
    const ShapeGeometry g = shape_geometry(LineShape{{0, 0}, {c.length, 0}}, kInk, 5);
    ASSERT_EQ(g.points.size(), c.xs.size()) << c.name;
    for (size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_FLOAT_EQ(g.points[i].x, c.xs[i]) << c.name << " point " << i;
      EXPECT_EQ(g.points[i].y, 0.0f) << c.name;
    }
  }
}

TEST(ShapeGeometry, LineOfLengthZeroCollapsesToStart) {
  const ShapeGeometry g = shape_geometry(LineShape{{3, 4}, {3, 4}}, kInk, 5);
  // A line without length has no direction to take a normal from; all four vertices must land on
  // the start instead of becoming NaN. The parentheses around Vec2{3, 4} keep the macro from
  // splitting it at the comma.
  for (const Vertex& v : g.vertices) EXPECT_EQ(pos(v), (Vec2{3, 4}));
}

TEST(ShapeGeometry, HalfWidthHasAFloorOfOne) {
  struct Case {
    float width;
    float hw;
  };
  // Half width is max(width / 2, 1): 0.5 gives 0.25 and is raised to 1, while 8 gives 4. A NaN
  // width must also end at 1, which a plain comparison can miss, since comparisons with NaN are
  // false.
  const Case cases[] = {{0.5f, 1}, {2, 1}, {8, 4}, {0, 1}, {std::nanf(""), 1}};
  for (const Case& c : cases) {
    const ShapeGeometry g = shape_geometry(LineShape{{0, 0}, {10, 0}}, kInk, c.width);
    ASSERT_EQ(g.vertices.size(), 4u);
    expect_near(pos(g.vertices[0]), {0, c.hw}, "a + hw·n");
    expect_near(pos(g.vertices[1]), {0, -c.hw}, "a - hw·n");
    expect_near(pos(g.vertices[2]), {10, c.hw}, "b + hw·n");
    expect_near(pos(g.vertices[3]), {10, -c.hw}, "b - hw·n");
  }
}

TEST(ShapeGeometry, CircleRing) {
  const ShapeGeometry g = shape_geometry(CircleShape{{10, 20}, 0.5f}, kInk, 8);
  ASSERT_EQ(g.vertices.size(), 130u);
  // Radius 0.5 and half width 4 put the outer edge at 4.5. The inner edge would fall at -3.5, on
  // the far side of the centre, so it is held at 0.1.
  expect_near(pos(g.vertices[0]), {10 + 4.5f, 20}, "outer");
  expect_near(pos(g.vertices[1]), {10 + 0.1f, 20}, "inner radius floor");
  // Vertices 128 and 129 are the closing pair after 64 pairs.
  expect_near(pos(g.vertices[128]), pos(g.vertices[0]), "ring closes", 1e-3f);
  // Point 16 of 64 is a quarter of the way round; landing at y = 20 + 0.5 shows that the angle
  // grows from +x toward +y.
  expect_near(Vec2{g.points[16].x, g.points[16].y}, {10, 20.5f}, "quarter turn toward +y");
}

TEST(ShapeGeometry, ArrowHeads) {
  struct Case {
    const char* name;
    float length;
    float width;
    float head;
    float half;
  };
  // In both rows the half breadth is 0.36 of the head length: 20 gives 7.2 and 50 gives 18.
  const Case cases[] = {{"short", 100, 2, 20, 7.2f}, {"long and wide", 1000, 10, 50, 18}};
  for (const Case& c : cases) {
    const ShapeGeometry g = shape_geometry(ArrowShape{{0, 0}, {c.length, 0}, false}, kInk, c.width);
    // Vertices 0 to 3 are the shaft, 4 and 5 the join, 6 to 8 the head as tip and two corners. The
    // join ends on a copy of the head's first vertex, so 5 and 6 are both the tip.
    ASSERT_EQ(g.vertices.size(), 9u) << c.name;
    const float hw = std::fmax(c.width * 0.5f, 1.0f);
    const float base = c.length - c.head;
    expect_near(pos(g.vertices[2]), {base, hw}, std::string(c.name) + ": shaft ends before the head");
    expect_near(pos(g.vertices[4]), pos(g.vertices[3]), std::string(c.name) + ": join copies the last");
    expect_near(pos(g.vertices[5]), {c.length, 0}, c.name);
    expect_near(pos(g.vertices[6]), {c.length, 0}, c.name);
    expect_near(pos(g.vertices[7]), {base, c.half}, c.name);
    expect_near(pos(g.vertices[8]), {base, -c.half}, c.name);
    const StrokePoint& last = g.points.back();
    EXPECT_FLOAT_EQ(last.x, c.length) << c.name;
  }
}

TEST(ShapeGeometry, DoubleArrowPointsBeginAndEndAtATip) {
  const ShapeGeometry g = shape_geometry(ArrowShape{{0, 0}, {100, 0}, true}, kInk, 2);
  ASSERT_EQ(g.vertices.size(), 14u);
  EXPECT_EQ(g.points.front().x, 0.0f);
  EXPECT_EQ(g.points.back().x, 100.0f);
  expect_near(pos(g.vertices[0]), {20, 1}, "shaft starts after the start head");
  // Vertices 9 and 10 join, 11 is the start tip and 12 and 13 its corners. This head points toward
  // -x, so its normal is flipped and the corner at -7.2 comes first, the reverse of the end head.
  expect_near(pos(g.vertices[12]), {20, -7.2f}, "start head corner below");
  expect_near(pos(g.vertices[13]), {20, 7.2f}, "start head corner above");
}

TEST(ClosedOutline, MiterAtARightAngle) {
  const auto sq = square(100);
  // The second argument is already the half width: at 2, the miter points of a right angle lie 2
  // away along both axes, at (2, 2) and (-2, -2).
  const ShapeGeometry g = closed_polyline_outline(sq.corners, 2, kInk);
  ASSERT_EQ(g.vertices.size(), 10u);
  expect_near(pos(g.vertices[0]), {2, 2}, "inner miter point");
  expect_near(pos(g.vertices[1]), {-2, -2}, "outer miter point");
  // The last pair must equal the first exactly, so that the strip closes without a gap.
  EXPECT_EQ(g.vertices[8], g.vertices[0]);
  EXPECT_EQ(g.vertices[9], g.vertices[1]);
}

TEST(ClosedOutline, AcuteCornerIsBevelled) {
  // The corner at (0, 0) is about 5.7 degrees; the other two are about 87 degrees.
  const std::array<Vec2, 3> corners{Vec2{0, 0}, {100, 10}, {100, 0}};
  const ShapeGeometry g = closed_polyline_outline(corners, 2, kInk);
  // The sharp corner emits two pairs, the other two corners one each, and the closing pair makes
  // 10; with every corner mitred the count would be 8.
  EXPECT_EQ(g.vertices.size(), 4u + 2u + 2u + 2u);
  // The bevelled corner repeats its shortened miter point (P + L'·m twice, or P − L'·m twice).
  const bool inner_plus = pos(g.vertices[0]) == pos(g.vertices[2]);
  const bool inner_minus = pos(g.vertices[1]) == pos(g.vertices[3]);
  // Which side is the inner one depends on the direction of the turn, so a repeat on either side
  // is accepted.
  EXPECT_TRUE(inner_plus || inner_minus);
}

TEST(ClosedOutline, ReversalUsesTheIncomingNormal) {
  // A polygon that folds back on itself at (100, 0): the two normals cancel.
  const std::array<Vec2, 3> corners{Vec2{0, 0}, {100, 0}, {50, 0}};
  const ShapeGeometry g = closed_polyline_outline(corners, 2, kInk);
  // The way in runs toward +x with normal (0, 1), the way out has (0, -1), and their sum has no
  // direction to build a miter on. The corner at (0, 0) folds back as well and takes a single
  // pair, so indices 2 and 3 belong to (100, 0).
  expect_near(pos(g.vertices[2]), {100, 2}, "P + hw·n_in");
  expect_near(pos(g.vertices[3]), {100, -2}, "P − hw·n_in");
}

TEST(Octahedron, Edges) {
  const auto e = octahedron_edges({0, 0}, 10, 20, 3);
  const Vec2 L{-10, 0}, R{10, 0}, N{-2, 3}, F{2, -3}, T{0, -20}, B{0, 20};
  // Four edges of the middle ring, then four from T and four from B. Whole arrays are compared, so
  // both the order of the edges and the direction of each one count.
  const std::array<Segment, 12> want{Segment{L, N}, {N, R}, {R, F}, {F, L}, {T, L}, {T, N},
                                     {T, R},        {T, F}, {B, L}, {B, N}, {B, R}, {B, F}};
  EXPECT_EQ(e, want);
}

TEST(ShapeTransform, Translate) {
  struct Case {
    const char* name;
    RecognizedShape before;
    RecognizedShape after;
  };
  // The shift of (1, -2) differs in size and sign between the axes, so swapped coordinates or a
  // wrong sign would show.
  const Case cases[] = {
      {"line", LineShape{{0, 0}, {10, 5}}, LineShape{{1, -2}, {11, 3}}},
      {"circle keeps radius", CircleShape{{5, 5}, 7}, CircleShape{{6, 3}, 7}},
      {"ellipse keeps radii and rotation", EllipseShape{{0, 0}, 3, 4, 0.5f}, EllipseShape{{1, -2}, 3, 4, 0.5f}},
      {"arrow keeps its flag", ArrowShape{{0, 0}, {1, 1}, true}, ArrowShape{{1, -2}, {2, -1}, true}},
      {"rectangle", square(1), RectangleShape{{Vec2{1, -2}, {2, -2}, {2, -1}, {1, -1}}}},
      {"axes with negative ends",
       CoordinateSystemShape{{0, 0}, {5, 0}, {0, 5}, true, std::array<Vec2, 2>{Vec2{-5, 0}, Vec2{0, -5}}},
       CoordinateSystemShape{{1, -2}, {6, -2}, {1, 3}, true, std::array<Vec2, 2>{Vec2{-4, -2}, Vec2{1, -7}}}},
      {"triangle", TriangleShape{{Vec2{0, 0}, {1, 0}, {0, 1}}}, TriangleShape{{Vec2{1, -2}, {2, -2}, {1, -1}}}},
      {"polygon", PolygonShape{{{0, 0}, {2, 2}}}, PolygonShape{{{1, -2}, {3, 0}}}},
      {"octahedron keeps its sizes", OctahedronShape{{0, 0}, 1, 2, 3}, OctahedronShape{{1, -2}, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    RecognizedShape s = c.before;
    s.translate(1, -2);
    EXPECT_EQ(s, c.after) << c.name;
  }
}

TEST(ShapeTransform, RotateQuarterTurn) {
  const float q = 3.14159265f / 2;
  struct Case {
    const char* name;
    RecognizedShape before;
    RecognizedShape after;
  };
  const Vec2 pivot{10, 0};
  // A quarter turn about (10, 0) sends (x, y) to (10 - y, x - 10): (20, 0) becomes (10, 10), (10,
  // 5) becomes (5, 0), and a centre at (0, 0) becomes (10, -10). With the pivot away from the
  // origin, a turn that ignored it would fail.
  const Case cases[] = {
      {"line", LineShape{{10, 0}, {20, 0}}, LineShape{{10, 0}, {10, 10}}},
      {"circle moves its centre only", CircleShape{{0, 0}, 5}, CircleShape{{10, -10}, 5}},
      {"ellipse adds the angle", EllipseShape{{10, 0}, 3, 4, 0.25f}, EllipseShape{{10, 0}, 3, 4, 0.25f + q}},
      {"octahedron stays upright", OctahedronShape{{0, 0}, 1, 2, 3}, OctahedronShape{{10, -10}, 1, 2, 3}},
      {"triangle", TriangleShape{{Vec2{10, 0}, {20, 0}, {10, 5}}}, TriangleShape{{Vec2{10, 0}, {10, 10}, {5, 0}}}},
      {"axes with negative ends",
       CoordinateSystemShape{{10, 0}, {20, 0}, {10, 10}, false, std::array<Vec2, 2>{Vec2{0, 0}, Vec2{10, -10}}},
       CoordinateSystemShape{{10, 0}, {10, 10}, {0, 0}, false, std::array<Vec2, 2>{Vec2{10, -10}, Vec2{20, 0}}}},
  };
  // Rounds every float of the shape to 1/1000, hiding the last bits of cos(π/2).
  auto rounded = [](RecognizedShape s) {
    // A tiny negative remainder rounds to -0.0f, which still equals 0.0f under ==.
    auto r = [](float& f) { f = std::round(f * 1000.0f) / 1000.0f; };
    auto rp = [&](Vec2& p) { r(p.x); r(p.y); };
    std::visit(
        [&](auto& v) {
          // Fields are found by member name, so one visitor serves all variants and skips what a
          // shape lacks. Radii and sizes are left as they are, since turning must not change them.
          // A new shape whose points have other names would pass through unrounded.
          if constexpr (requires { v.start; }) { rp(v.start); rp(v.end); }
          if constexpr (requires { v.center; }) rp(v.center);
          if constexpr (requires { v.corners; }) for (Vec2& p : v.corners) rp(p);
          if constexpr (requires { v.rotation; }) r(v.rotation);
          if constexpr (requires { v.origin; }) {
            rp(v.origin);
            rp(v.x_axis_end);
            rp(v.y_axis_end);
            if (v.negative_ends) for (Vec2& p : *v.negative_ends) rp(p);
          }
        },
        s.v);
    return s;
  };
  for (const Case& c : cases) {
    RecognizedShape s = c.before;
    s.rotate(pivot, q);
    // The expected side is rounded too, because 0.25 + q is about 1.8208 and becomes 1.821 only
    // after rounding.
    EXPECT_EQ(rounded(s), rounded(c.after)) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
