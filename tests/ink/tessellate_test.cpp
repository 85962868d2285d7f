/*
 * Checks how recognised shapes become one triangle strip: the fill first, then the outline in ink.
 * fill_polygon gives the ring of a closed shape, or an empty one for shapes that take no fill;
 * tessellate_stroke puts a solid fan or hatch quads in the fill colour ahead of the outline. Two
 * extra vertices join fill and outline, so the tests can demand exact totals. Dashed outlines are
 * compared with what styled_outline makes of the same shape points.
 */
#include "ink/tessellate.h"

#include <gtest/gtest.h>

#include <cmath>
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

const Rgba kInk{0, 0, 0, 1};
const Rgba kFill{1, 0, 0, 0.5f};

// x0 serves as both coordinates of the first corner. The corners go round the edge in order, as a
// ring needs.
RectangleShape square(float x0, float side) {
  return RectangleShape{{Vec2{x0, x0}, {x0 + side, x0}, {x0 + side, x0 + side}, {x0, x0 + side}}};
}

// Chained hatch quads: the first is 4 vertices, each further one 2 joining + 4.
size_t hatch_vertices(size_t quads) { return quads == 0 ? 0 : 4 + 6 * (quads - 1); }

TEST(FillPolygon, ByVariant) {
  struct Case {
    const char* name;
    RecognizedShape shape;
    size_t points;
  };
  // Circle and ellipse are sampled at 48 points and cornered shapes give back their corners. Open
  // shapes, the octahedron and a polygon of two vertices give an empty ring.
  const Case cases[] = {
      {"circle", CircleShape{{0, 0}, 10}, 48},
      {"ellipse", EllipseShape{{0, 0}, 10, 5, 1}, 48},
      {"rectangle", square(0, 10), 4},
      {"rhombus", RhombusShape{{Vec2{0, 5}, {5, 0}, {10, 5}, {5, 10}}}, 4},
      {"triangle", TriangleShape{{Vec2{0, 0}, {10, 0}, {5, 8}}}, 3},
      {"pentagon", PolygonShape{{{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}}, 5},
      {"polygon of two", PolygonShape{{{0, 0}, {2, 0}}}, 0},
      {"line", LineShape{{0, 0}, {10, 0}}, 0},
      {"arrow", ArrowShape{{0, 0}, {10, 0}, true}, 0},
      {"axes", CoordinateSystemShape{{0, 0}, {10, 0}, {0, 10}, false, std::nullopt}, 0},
      {"octahedron", OctahedronShape{{0, 0}, 10, 10, 2}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_polygon(c.shape).size(), c.points) << c.name;

  // The ring starts at angle 0, so point 0 is the centre plus the radius in x. Point 12 of 48 is a
  // quarter turn on: (5, 6 + 10).
  const std::vector<Vec2> ring = fill_polygon(CircleShape{{5, 6}, 10});
  EXPECT_EQ(ring[0], (Vec2{15, 6}));
  EXPECT_NEAR(ring[12].x, 5, 1e-5f);
  EXPECT_NEAR(ring[12].y, 16, 1e-5f);
  // A turn by π/2 takes the end of the long half-axis from (10, 0) to (0, 10).
  const std::vector<Vec2> turned = fill_polygon(EllipseShape{{0, 0}, 10, 5, 3.14159265f / 2});
  EXPECT_NEAR(turned[0].x, 0, 1e-5f);
  EXPECT_NEAR(turned[0].y, 10, 1e-5f);
}

TEST(TessellateStroke, FillCounts) {
  const size_t circle_outline = 130;
  // Holds for a side of 100, a side of 1e6 and the thin slanted rectangle alike: size adds no
  // outline vertices.
  const size_t square_outline = 10;
  struct Case {
    const char* name;
    RecognizedShape shape;
    std::optional<Rgba> fill;
    FillStyle style;
    float width;
    size_t want;
  };
  // A solid circle has 2 × (48 + 1) = 98 fan vertices, 2 joining ones and 130 of outline: 230. Six
  // hatch quads make 4 + 6 × 5 = 34; cross-hatching chains both angles into one run of twelve. The
  // thin rectangle is about 0.7 across and catches no hatch line, so the joining pair goes too.
  // The huge square would need about 58,900 lines at spacing 24 and is held to 400.
  const Case cases[] = {
      {"circle, fill colour without a style: solid", CircleShape{{0, 0}, 50}, kFill, FillStyle::None, 4,
       98 + 2 + circle_outline},
      {"circle, solid", CircleShape{{0, 0}, 50}, kFill, FillStyle::Solid, 4, 98 + 2 + circle_outline},
      {"circle, no fill colour", CircleShape{{0, 0}, 50}, std::nullopt, FillStyle::Solid, 4, circle_outline},
      {"hatched without a fill colour", square(0, 100), std::nullopt, FillStyle::Hatched, 5, square_outline},
      {"line is never filled", LineShape{{0, 0}, {100, 0}}, kFill, FillStyle::Solid, 4, 4},
      {"polygon of two vertices", PolygonShape{{{0, 0}, {10, 0}}}, kFill, FillStyle::Solid, 4, 0},
      // 100 x 100 at width 5: spacing 24, six lines at each angle.
      {"square, hatched", square(0, 100), kFill, FillStyle::Hatched, 5, hatch_vertices(6) + 2 + square_outline},
      {"square, cross-hatched", square(0, 100), kFill, FillStyle::CrossHatched, 5,
       hatch_vertices(12) + 2 + square_outline},
      {"thin across the hatch direction", RectangleShape{{Vec2{0, 0}, {100, 100}, {100.5f, 99.5f}, {0.5f, -0.5f}}},
       kFill, FillStyle::Hatched, 5, square_outline},
      {"huge square: 400 lines per angle", square(0, 1e6f), kFill, FillStyle::Hatched, 5,
       hatch_vertices(400) + 2 + square_outline},
  };
  for (const Case& c : cases) {
    const ShapeGeometry g = tessellate_stroke(c.shape, kInk, LineStyle::Solid, c.fill, c.style, c.width);
    EXPECT_EQ(g.vertices.size(), c.want) << c.name;
    // The shape points must not depend on the fill: they are those of the plain outline.
    EXPECT_EQ(g.points, shape_geometry(c.shape, kInk, c.width).points) << c.name;
  }
}

TEST(TessellateStroke, SolidFillIsAFanUnderTheOutline) {
  const ShapeGeometry g = tessellate_stroke(CircleShape{{10, 20}, 50}, kInk, LineStyle::Solid, kFill,
                                            FillStyle::Solid, 4);
  ASSERT_EQ(g.vertices.size(), 230u);
  EXPECT_NEAR(g.vertices[0].pos[0], 10, 1e-4f);
  EXPECT_NEAR(g.vertices[0].pos[1], 20, 1e-4f);
  EXPECT_EQ(g.vertices[0].color, kFill);
  EXPECT_EQ(g.vertices[1].pos, (std::array<float, 2>{60, 20}));
  EXPECT_EQ(g.vertices[97].pos, g.vertices[1].pos);  // the ring closes on P0
  // The repeated vertices on both sides of the jump make triangles without area, so nothing is
  // drawn between the fan and the outline.
  EXPECT_EQ(g.vertices[98], g.vertices[97]);          // last fill vertex once more
  EXPECT_EQ(g.vertices[99], g.vertices[100]);         // then the first outline vertex
  EXPECT_EQ(g.vertices[100].color, kInk);
}

TEST(TessellateStroke, HatchLinesAreQuadsOfTheLineWidth) {
  const ShapeGeometry g = tessellate_stroke(square(0, 100), kInk, LineStyle::Solid, kFill, FillStyle::Hatched, 5);
  // First quad: S − n, S + n, E − n, E + n with |n| = 1.75, along (1, 1).
  const auto& v = g.vertices;
  // The first two vertices are the two sides of the line's start, so their distance is the full
  // width, 2 × 1.75.
  const float dx = v[1].pos[0] - v[0].pos[0];
  const float dy = v[1].pos[1] - v[0].pos[1];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 3.5f, 1e-4f);
  const float ex = v[2].pos[0] - v[0].pos[0];
  const float ey = v[2].pos[1] - v[0].pos[1];
  EXPECT_NEAR(ex, ey, 1e-3f);
  EXPECT_GT(ex, 0.0f);
  // The chained second quad repeats the first one's last vertex.
  EXPECT_EQ(v[4], v[3]);
  // The second quad starts at v[6]; its first vertex is doubled to close the jump.
  EXPECT_EQ(v[5], v[6]);
  for (size_t i = 0; i < hatch_vertices(6); ++i) EXPECT_EQ(v[i].color, kFill);
}

TEST(TessellateStroke, DashesFollowTheShapePoints) {
  // A dashed rectangle of width 1 uses K = 2: dashes of 18 units, gaps of 12.
  const RecognizedShape rect = square(0, 100);
  const ShapeGeometry g = tessellate_stroke(rect, kInk, LineStyle::Dashed, std::nullopt, FillStyle::None, 1);
  // Dash and gap make a period of 30, so 390 units hold exactly 13; a 14th dash would start where
  // the points end.
  const ShapeGeometry plain = shape_geometry(rect, kInk, 1);
  const OutlineStrip want = styled_outline(plain.points, {}, outline_params(2), 2, LineStyle::Dashed);
  EXPECT_EQ(g.vertices, strip_to_vertices(want, kInk));
  // The points run 390 units (the closing edge ends one step short of the start): 13 dashes.
  EXPECT_EQ(dash_pieces(plain.points, dash_pattern(2, LineStyle::Dashed)).size(), 13u);
  // NaN width counts as 2 too.
  const ShapeGeometry n = tessellate_stroke(rect, kInk, LineStyle::Dashed, std::nullopt, FillStyle::None, std::nanf(""));
  EXPECT_EQ(n.vertices.size(), g.vertices.size());
}

}  // namespace
}  // namespace tavrin
