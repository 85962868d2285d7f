#include "editing/shape_snap_rule.h"

#include <gtest/gtest.h>

#include <functional>

#include "ink/tessellate.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Time moved by hand: the rest begins at kStart.
const Instant kStart = Instant{} + 1000s;

RestingStroke resting() {
  RestingStroke s;
  s.live_stroke = true;
  s.rest_since = kStart;
  s.rest_anchor = {300.0f, 200.0f};
  s.pointer = {300.0f, 200.0f};
  s.scale_factor = 1.0f;
  s.point_count = 40;
  return s;
}

TEST(ShapeSnapDue, Table) {
  struct Case {
    const char* name;
    std::function<void(RestingStroke&)> set;
    std::chrono::milliseconds at;  // since the rest began, when the input was last read
    bool due;
  };
  const Case cases[] = {
      {"399 ms of rest", [](RestingStroke&) {}, 399ms, false},
      {"400 ms of rest", [](RestingStroke&) {}, 400ms, true},
      {"long rest", [](RestingStroke&) {}, 5000ms, true},
      {"a rest that begins in the future", [](RestingStroke& s) { s.rest_since = kStart + 1s; }, 400ms, false},
      {"already snapped", [](RestingStroke& s) { s.shape_snapped = true; }, 400ms, false},
      {"no live stroke", [](RestingStroke& s) { s.live_stroke = false; }, 400ms, false},
      {"three points", [](RestingStroke& s) { s.point_count = 3; }, 400ms, false},
      {"four points", [](RestingStroke& s) { s.point_count = 4; }, 400ms, true},
      {"pointer 5.9 px away", [](RestingStroke& s) { s.pointer.x += 5.9f; }, 400ms, true},
      {"pointer 6 px away", [](RestingStroke& s) { s.pointer.x += 6.0f; }, 400ms, false},
      {"6 px at scale 2", [](RestingStroke& s) { s.pointer.y += 6.0f; s.scale_factor = 2.0f; }, 400ms, true},
      {"12 px at scale 2", [](RestingStroke& s) { s.pointer.y += 12.0f; s.scale_factor = 2.0f; }, 400ms, false},
      // A frame that took 600 ms under load: the input was last read 100 ms into the rest, and
      // what came since is still waiting.
      {"input last read 100 ms in", [](RestingStroke& s) { s.input_read_at = kStart + 100ms; }, 700ms, false},
      {"input last read 400 ms in", [](RestingStroke& s) { s.input_read_at = kStart + 400ms; }, 700ms, true},
      {"input read before the rest", [](RestingStroke& s) { s.input_read_at = kStart - 1ms; }, 5000ms, false},
  };
  for (const Case& c : cases) {
    RestingStroke s = resting();
    c.set(s);
    EXPECT_EQ(shape_snap_due(s, kStart + c.at), c.due) << c.name;
  }
}

TEST(ShapeSnapDue, AMoveRestartsTheRestAndASnappedStrokeNeverSnapsAgain) {
  RestingStroke s = resting();
  Instant now = kStart + 300ms;
  // The pointer leaves the rest circle: the rest starts again from there.
  const Vec2 moved{310.0f, 200.0f};
  ASSERT_TRUE(leaves_rest(s.rest_anchor, moved, s.scale_factor));
  s.rest_anchor = moved;
  s.pointer = moved;
  s.rest_since = now;
  now += 399ms;
  EXPECT_FALSE(shape_snap_due(s, now));
  now += 1ms;
  EXPECT_TRUE(shape_snap_due(s, now));
  s.shape_snapped = true;
  // Moving and resting again does not snap a second time.
  s.rest_since = now;
  now += 1s;
  EXPECT_FALSE(shape_snap_due(s, now));
}

// A frame that takes longer than the rest (a loaded machine, a software renderer) ends after
// the clock has passed 400 ms, with the moves made meanwhile still queued: the rest is known
// only up to when the input was last read, and the next read either ends it or confirms it.
TEST(ShapeSnapDue, TimeWhileMovesWaitUnreadIsNoRest) {
  RestingStroke s = resting();
  const Instant read = kStart + 5ms;  // the moves before the frame, read
  const Instant idle = kStart + 450ms;  // the frame drawn, the idle step runs
  ASSERT_TRUE(shape_snap_due(s, idle));  // what the clock alone would say
  EXPECT_FALSE(shape_snap_due(s, read));

  // The next round reads the moves: the pointer left the circle, the rest starts again.
  RestingStroke moved = s;
  moved.pointer = {340.0f, 230.0f};
  moved.rest_anchor = moved.pointer;
  moved.rest_since = idle + 1ms;
  EXPECT_FALSE(shape_snap_due(moved, idle + 2ms));

  // Or nothing came: the rest is now known to have lasted.
  EXPECT_TRUE(shape_snap_due(s, idle + 2ms));
}

TEST(LeavesRest, MoreThanSixPixelsTimesTheScale) {
  EXPECT_FALSE(leaves_rest({0, 0}, {6, 0}, 1.0f));
  EXPECT_TRUE(leaves_rest({0, 0}, {6.01f, 0}, 1.0f));
  EXPECT_FALSE(leaves_rest({0, 0}, {8, 8}, 2.0f));
  EXPECT_TRUE(leaves_rest({0, 0}, {9, 9}, 1.0f));
}

Document empty_doc() {
  Document doc = Document::create();
  doc.current_page().loaded = true;
  return doc;
}

const RecognizedShape kRect =
    RectangleShape{std::array<Vec2, 4>{Vec2{100, 100}, Vec2{500, 100}, Vec2{500, 400}, Vec2{100, 400}}};

bool any_vertex_with_alpha(const ShapeGeometry& g, float alpha) {
  for (const Vertex& v : g.vertices) {
    if (v.color[3] == alpha) return true;
  }
  return false;
}

TEST(SnapPreview, HighlighterShowsTheFigureInItsWidthUnfilled) {
  SnapPreviewStyle style;
  style.tool = Tool::Highlighter;
  style.pen_width_mm = 0.5f;
  style.highlighter_width_mm = 4.0f;
  style.fill = FillStyle::Solid;  // not for the highlighter
  style.color = {1.0f, 0.9f, 0.0f, 0.4f};
  const ShapeGeometry g = snap_preview(empty_doc(), kRect, style);
  EXPECT_EQ(g.vertices, tessellate_stroke(kRect, style.color, LineStyle::Solid, std::nullopt, FillStyle::None, 40.0f)
                            .vertices);
  EXPECT_FALSE(any_vertex_with_alpha(g, 0.18f));
}

TEST(SnapPreview, FillAlphaAndWidthByTool) {
  struct Case {
    const char* name;
    Tool tool;
    FillStyle fill;
    std::optional<float> fill_alpha;
    float width;
  };
  const Case cases[] = {
      {"pen, no fill", Tool::Pen, FillStyle::None, std::nullopt, 5.0f},
      {"pen, solid", Tool::Pen, FillStyle::Solid, 0.18f, 5.0f},
      {"shape, hatched", Tool::Shape, FillStyle::Hatched, 0.55f, 5.0f},
      {"shape, cross-hatched", Tool::Shape, FillStyle::CrossHatched, 0.55f, 5.0f},
      {"eraser draws 30 units wide", Tool::Eraser, FillStyle::None, std::nullopt, 30.0f},
      {"make space draws 30 units wide", Tool::MakeSpace, FillStyle::None, std::nullopt, 30.0f},
  };
  for (const Case& c : cases) {
    SnapPreviewStyle style;
    style.tool = c.tool;
    style.pen_width_mm = 0.5f;
    style.fill = c.fill;
    style.color = {0.1f, 0.2f, 0.3f, 1.0f};
    const std::optional<Rgba> fill_color =
        c.fill_alpha ? std::optional<Rgba>(Rgba{0.1f, 0.2f, 0.3f, *c.fill_alpha}) : std::nullopt;
    const ShapeGeometry expected = tessellate_stroke(kRect, style.color, LineStyle::Solid, fill_color, c.fill, c.width);
    EXPECT_EQ(snap_preview(empty_doc(), kRect, style).vertices, expected.vertices) << c.name;
  }
}

TEST(SnapPreview, ALineAcrossTheLastLineShowsTheAxisCrossExceptWithTheHighlighter) {
  Document doc = empty_doc();
  Stroke previous = test::ink(9, {{0, 500}, {100, 500}});
  previous.shape = LineShape{{0, 500}, {100, 500}};
  previous.tool = StrokeTool::Shape;
  doc.current_page().strokes.push_back(previous);
  const RecognizedShape vertical = LineShape{{50, 450}, {50, 550}};
  EXPECT_TRUE(snap_preview_shape(doc, vertical, Tool::Pen).is<CoordinateSystemShape>());
  EXPECT_TRUE(snap_preview_shape(doc, vertical, Tool::Highlighter).is<LineShape>());
  EXPECT_EQ(snap_preview_shape(doc, kRect, Tool::Pen), kRect);
}

}  // namespace
}  // namespace tavrin
