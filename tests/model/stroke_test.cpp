/*
 * Checks how strokes are built, turned into records for storage, measured against a point and
 * picked by a point. Strokes come from Stroke::create, from the corner points of a box, or from
 * the ink helper. The distance table fixes what stroke_distance returns for ink and for picture
 * boxes, and the picking test then shows how stroke_at_point ranks such distances. Each test makes
 * its own strokes and shares no state with the others.
 */
#include "model/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

TEST(Stroke, CreateComputesBoxAndDefaults) {
  const Stroke empty = Stroke::create(4, {}, {}, {1, 0, 0, 1});
  // Without points the box is all zeros, not one with its minimum above its maximum. In the next
  // stroke the points (3, 4) and (1, 9) give the smallest x and y, 1 and 4, then the largest, 3
  // and 9, though no point lies at either corner.
  EXPECT_EQ(empty.bbox, (Bbox{0, 0, 0, 0}));
  const Stroke s = Stroke::create(5, {{3, 4, 0, 1}, {1, 9, 0, 1}}, {}, {1, 0, 0, 1});
  EXPECT_EQ(s.bbox, (Bbox{1, 4, 3, 9}));
  EXPECT_EQ(s.width, 5.0f);
  EXPECT_TRUE(s.finalized);
  EXPECT_EQ(s.tool, StrokeTool::Pen);
  EXPECT_EQ(s.line_style, LineStyle::Solid);
  EXPECT_EQ(s.fill_style, FillStyle::None);
  EXPECT_FALSE(s.image || s.text || s.shape || s.fill_color);
}

TEST(Stroke, FromPointsMakesABox) {
  const Stroke s = stroke_from_points(9, "a.png", {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 5}, Vec2{0, 5}});
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_EQ(s.points[2], (StrokePoint{10, 5, 0.0, 1.0f}));
  EXPECT_TRUE(s.vertices.empty());
  EXPECT_EQ(s.color, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(s.width, 0.0f);
  EXPECT_EQ(s.image, "a.png");
  EXPECT_EQ(s.bbox, (Bbox{0, 0, 10, 5}));
}

TEST(Stroke, RecordMarksTextBoxesTypeset) {
  Stroke box = stroke_from_points(3, "", {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 5}, Vec2{0, 5}});
  box.image.reset();
  box.text = TextBox{"Hallo", 42.0f, FontFamily::Mono, 0.0f};
  const StrokeData d = stroke_to_record(box);
  EXPECT_TRUE(d.typeset);
  EXPECT_EQ(d.text, box.text);
  ASSERT_EQ(d.samples.size(), 4u);
  // The last two values change places on the way into the record: a point ends in 0.0 and 1.0f, a
  // sample in 1.0f and 0.0. Copying by position would swap them.
  EXPECT_EQ(d.samples[1], (SampleData{10, 0, 1.0f, 0.0}));

  Stroke s = ink(8, {{1, 2}, {3, 4}});
  s.fill_color = Rgba{0, 1, 0, 0.5f};
  s.fill_style = FillStyle::Hatched;
  s.line_style = LineStyle::Dotted;
  s.tool = StrokeTool::Highlighter;
  const StrokeData e = stroke_to_record(s);
  EXPECT_FALSE(e.typeset);
  EXPECT_EQ(e.id, 8u);
  EXPECT_EQ(e.fill_color, s.fill_color);
  EXPECT_EQ(e.fill_style, FillStyle::Hatched);
  EXPECT_EQ(e.line_style, LineStyle::Dotted);
  EXPECT_EQ(e.tool, StrokeTool::Highlighter);
}

TEST(StrokeDistance, Table) {
  Stroke picture = stroke_from_points(1, "p.png", {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 50}, Vec2{0, 50}});
  Stroke collapsed = stroke_from_points(2, "p.png", {Vec2{5, 5}, Vec2{5, 5}, Vec2{5, 5}, Vec2{5, 5}});
  struct Case {
    const char* name;
    Stroke stroke;
    float x, y, want;
  };
  // A stroke without points is infinitely far away, so it can never win as the nearest.
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"no points", Stroke::create(1, {}, {}, {0, 0, 0, 1}), 0, 0, inf},
      {"one point", ink(1, {{0, 0}}), 3, 4, 5},
      {"beside a segment's middle", ink(1, {{0, 0}, {10, 0}}), 5, 3, 3},
      {"past a segment's end", ink(1, {{0, 0}, {10, 0}}), 13, 4, 5},
      {"inside a picture", picture, 50, 25, 0},
      {"on a picture's corner", picture, 0, 0, 0},
      {"outside a picture", picture, 50, 60, 10},
      // A box without area is near only where it lies, not everywhere.
      {"collapsed picture", collapsed, 8, 9, 5},
  };
  // Past the end, (13, 4) is measured to the end point (10, 0), 3 across and 4 down, which gives
  // 5; the endless line would give 4. The collapsed picture gives 5 the same way, from (8, 9) to
  // (5, 5).
  for (const Case& c : cases) EXPECT_FLOAT_EQ(stroke_distance(c.stroke, c.x, c.y), c.want) << c.name;
}

TEST(StrokeAtPoint, InkBeforeBoxesThenNearestThenEarliest) {
  const Stroke picture = stroke_from_points(1, "p.png", {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 50}, Vec2{0, 50}});
  const Stroke far_ink = ink(2, {{0, 80}, {100, 80}});
  {
    const std::vector<Stroke> strokes = {picture, far_ink};
    const Stroke* hit = stroke_at_point(strokes, 50, 55);  // 5 from the picture, 25 from the ink
    ASSERT_NE(hit, nullptr);
    // Ink wins even though it is five times as far away: a box is considered after ink within
    // reach.
    EXPECT_EQ(hit->id, 2u);
  }
  {
    const std::vector<Stroke> strokes = {ink(3, {{0, 0}, {10, 0}}), ink(4, {{0, 20}, {10, 20}})};
    // The point lies 10 from both lines, so the tie goes to the stroke that comes first in the
    // list.
    const Stroke* hit = stroke_at_point(strokes, 5, 10);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->id, 3u);
  }
  {
    const std::vector<Stroke> strokes = {ink(3, {{0, 0}, {10, 0}})};
    // The reach includes its limit: 40 away still hits, 41 does not.
    EXPECT_EQ(stroke_at_point(strokes, 5, 41), nullptr);
    EXPECT_NE(stroke_at_point(strokes, 5, 40), nullptr);
  }
}

}  // namespace
}  // namespace tavrin
