/*
 * Checks which outline a stroke gets and how many vertices it has, depending on its points, on
 * whether it is finalized and on its look. stroke_outline draws solid strokes; stroke_vertices
 * chooses between that, the dashed outline and the outline of a recognized shape.
 */
#include "ink/outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ink/tessellate.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

const Rgba kInk{0.2f, 0.3f, 0.4f, 1.0f};

StrokePoint sp(float x, float y, double t = 0.0, float p = 0.5f) { return StrokePoint{x, y, t, p}; }

TEST(StrokeOutline, Counts) {
  struct Case {
    const char* name;
    std::vector<StrokePoint> pts;
    bool finalized;
    size_t want;
  };
  // The counts add up from parts: a cap is 20 vertices and a sample along the line is 2. The
  // capsule has 8 steps, hence 9 samples: 20 + 18 + 20 = 58. The capless stroke has 16 samples for
  // each of its two spans plus a closing one, 33 pairs or 66. Unfinished points that stay within a
  // unit collapse into the 42-vertex disc.
  const Case cases[] = {
      {"no points", {}, true, 0},
      {"no points, not finalized", {}, false, 0},
      {"one point, finalized: spline disc", {sp(5, 5)}, true, 42},
      {"one point, not finalized: small disc", {sp(5, 5)}, false, 18},
      {"two points, finalized: capsule", {sp(0, 0), sp(100, 0)}, true, 58},
      {"all within a unit of the first filtered point", {sp(0, 0, 0.0), sp(0.5f, 0, 0.01), sp(0.9f, 0.2f, 0.02)},
       false, 42},
      {"three far points, not finalized: capless", {sp(0, 0, 0.0), sp(50, 0, 0.01), sp(100, 0, 0.02)}, false,
       2 * (2 * 16 + 1)},
      {"corner makes a join", {sp(0, 0), sp(10, 0), sp(10, 10)}, true, 102},
  };
  for (const Case& c : cases) {
    const std::vector<Vertex> v = stroke_outline(c.pts, kInk, c.finalized, 4);
    EXPECT_EQ(v.size(), c.want) << c.name;
    for (const Vertex& x : v) EXPECT_EQ(x.color, kInk) << c.name;
  }
}

TEST(StrokeOutline, UnfinishedDotRadiusFollowsPressure) {
  const std::vector<Vertex> v = stroke_outline(std::vector<StrokePoint>{sp(10, 10, 0, 1.0f)}, kInk, false, 4);
  // A centre, then 17 rim points in 16 steps of 22.5 degrees. Vertex 5 is four steps past vertex
  // 1, and vertex 17 returns to vertex 1 to close the circle.
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].pos, (std::array<float, 2>{10, 10}));
  EXPECT_NEAR(v[1].pos[0], 13, 1e-5f);  // max half width 3 at full pressure
  EXPECT_NEAR(v[5].pos[1], 13, 1e-5f);  // a quarter turn later
  EXPECT_NEAR(v[17].pos[0], v[1].pos[0], 1e-4f);
}

TEST(StrokeVertices, PicksTheOutlineByKind) {
  const std::vector<StrokePoint> line = {sp(0, 0), sp(100, 0)};
  StrokeLook look;
  look.color = kInk;
  look.width = 5;

  look.line_style = LineStyle::Dashed;
  look.finalized = true;
  EXPECT_EQ(stroke_vertices(line, nullptr, look),
            strip_to_vertices(styled_outline(line, {}, outline_params(5), 5, LineStyle::Dashed), kInk));

  // A dashed stroke that is not finalized draws solid through the filter.
  look.finalized = false;
  EXPECT_EQ(stroke_vertices(line, nullptr, look), stroke_outline(line, kInk, false, 5));

  look.line_style = LineStyle::Solid;
  look.finalized = true;
  EXPECT_EQ(stroke_vertices(line, nullptr, look), stroke_outline(line, kInk, true, 5));

  // Once a shape is passed, it is outlined and filled in place of the two stroke points.
  const RecognizedShape circle = CircleShape{{0, 0}, 50};
  look.fill_color = Rgba{1, 0, 0, 0.18f};
  look.fill_style = FillStyle::Solid;
  EXPECT_EQ(stroke_vertices(line, &circle, look).size(), 230u);
}

}  // namespace
}  // namespace tavrin
