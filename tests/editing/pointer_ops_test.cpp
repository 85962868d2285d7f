/*
 * Checks the calculations behind pointer and wheel input: zoom factors, scroll distances, hit
 * tests, turning ink into exact figures, and the drag that makes space on a page. Most tests are
 * tables of inputs and results that need no window. The hit tests use a view in which pixels equal
 * page units, so their distances can be read directly. The conversion test goes further: it finds
 * a figure under a point, swaps it into the page and takes it back through undo.
 */
#include "editing/pointer_ops.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "support/synthetic_strokes.h"
#include "model/page_strokes.h"
#include "model/undo.h"

namespace tavrin {
namespace {

using test::ink;

// Page units equal pixels: an A4 page at the window's top left, no scroll, zoom 1.
CanvasView plain_view() {
  CanvasView view;
  // The page size is held in the viewport and in the view itself, so both are set to agree.
  view.viewport.page_size = kA4Extent;
  view.current_page_size = kA4Extent;
  view.viewport.zoom = 1.0f;
  return view;
}

// Turns the generated stroke points into ink of the given colour, keeping only their x and y.
Stroke ink_of(uint64_t id, std::vector<StrokePoint> points, Rgba color) {
  std::vector<Vec2> pts;
  for (const StrokePoint& p : points) pts.push_back(Vec2{p.x, p.y});
  return ink(id, std::move(pts), color);
}

TEST(WheelZoomFactor, Table) {
  struct Case {
    const char* name;
    WheelDelta delta;
    float factor;
  };
  // A line up multiplies by 1.12. Pixels fit 1 + distance / 200, capped at 1.5: 50 gives 1.25, and
  // 200 would give 2 but stops at the cap. Turning down gives the reciprocal, such as 1 / 1.25 =
  // 0.8, so equal turns up and down cancel out.
  const Case cases[] = {
      {"one line up", WheelDelta::lines(0, 1), 1.12f},
      {"one line down", WheelDelta::lines(0, -1), 0.89285713f},
      {"no vertical turn", WheelDelta::lines(3, 0), 1.0f},
      {"200 px up is capped at 1.5", WheelDelta::pixels(0, 200), 1.5f},
      {"50 px up", WheelDelta::pixels(0, 50), 1.25f},
      {"200 px down", WheelDelta::pixels(0, -200), 1.0f / 1.5f},
      {"50 px down", WheelDelta::pixels(0, -50), 0.8f},
      {"a subnormal pixel distance is no movement", WheelDelta::pixels(0, 0x1p-151), 1.0f},
      {"no pixels", WheelDelta::pixels(0, 0), 1.0f},
  };
  // EXPECT_FLOAT_EQ accepts a difference of four units in the last place, which leaves room for
  // the rounding of the reciprocals.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(wheel_zoom_factor(c.delta), c.factor) << c.name;
  // Exactly, not nearly.
  EXPECT_EQ(wheel_zoom_factor(WheelDelta::lines(0, 1)), 1.12f);
  EXPECT_EQ(wheel_zoom_factor(WheelDelta::pixels(0, 200)), 1.5f);
  EXPECT_EQ(wheel_zoom_factor(WheelDelta::pixels(0, 50)), 1.25f);
}

TEST(WheelZoom, AtTheLargestZoomAWheelUpChangesNothing) {
  CanvasView view = plain_view();
  view.viewport.user_zoom = kMaxUserZoom;
  // With a scroll other than zero, the comparison of whole views also catches a shift of the page
  // when the zoom is already at its limit.
  view.viewport.scroll = {-40.0f, -70.0f};
  const CanvasView before = view;
  zoom_at(view, 300.0f, 200.0f, wheel_zoom_factor(WheelDelta::lines(0, 1)));
  EXPECT_EQ(view, before);
  // The opposite turn must still work, so the limit does not lock the zoom.
  zoom_at(view, 300.0f, 200.0f, wheel_zoom_factor(WheelDelta::lines(0, -1)));
  EXPECT_LT(view.viewport.user_zoom, kMaxUserZoom);
}

TEST(WheelScrollDelta, Table) {
  struct Case {
    const char* name;
    WheelDelta delta;
    float scale;
    bool shift;
    Vec2 expected;
  };
  // Only lines are scaled: 0.5 and 2 lines at scale 2 give 0.5 × 120 × 2 = 120 and 2 × 120 × 2 =
  // 480, while pixels pass unchanged. Shift moves the vertical part to x only when there is no
  // sideways part, so a diagonal turn is not altered.
  const Case cases[] = {
      {"lines count 120 px", WheelDelta::lines(0, -1), 1.0f, false, {0, -120}},
      {"times the scale factor", WheelDelta::lines(0.5f, 2), 2.0f, false, {120, 480}},
      {"pixels as given", WheelDelta::pixels(3, -7), 2.0f, false, {3, -7}},
      {"shift turns a vertical turn sideways", WheelDelta::lines(0, 1), 1.0f, true, {120, 0}},
      {"shift turns vertical pixels sideways", WheelDelta::pixels(0, 9), 1.0f, true, {9, 0}},
      {"shift leaves a sideways part alone", WheelDelta::lines(1, 1), 1.0f, true, {120, 120}},
  };
  for (const Case& c : cases) {
    const Vec2 d = wheel_scroll_delta(c.delta, c.scale, c.shift);
    EXPECT_EQ(d.x, c.expected.x) << c.name;
    EXPECT_EQ(d.y, c.expected.y) << c.name;
  }
}

TEST(HitTestAtPointer, TwentyFiveUnitsOfALine) {
  const CanvasView view = plain_view();
  const std::vector<Stroke> strokes = {ink(1, {{100, 100}, {300, 100}})};
  struct Case {
    const char* name;
    float x, y;
    bool hit;
  };
  // The reach is measured from the line itself, not from its box. The diagonal point lies 20 right
  // of and 20 below the end at (300, 100), a distance of about 28.3, so it misses although a box
  // grown by 25 would contain it.
  const Case cases[] = {
      {"on the line", 200, 100, true},
      {"25 below", 200, 125, true},
      {"26 below", 200, 126, false},
      {"25 beyond the end", 325, 100, true},
      {"diagonal past the end, inside the grown box", 320, 120, false},
      {"off the page", -5, 100, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hit_test_at_pointer(view, strokes, {}, c.x, c.y, 1.0f), c.hit) << c.name;
  }
}

// The point (330, 150) is about 127 units from the diagonal, far out of reach of the ink, so only
// the selection's box can make it a hit.
TEST(HitTestAtPointer, TheSelectionBoxCountsOnlyWhileASelectionExists) {
  const CanvasView view = plain_view();
  const std::vector<Stroke> strokes = {ink(1, {{100, 100}, {400, 400}})};
  // The middle of the box, well away from the diagonal line.
  EXPECT_FALSE(hit_test_at_pointer(view, strokes, {}, 330, 150, 1.0f));
  const std::vector<uint64_t> selected = {1};
  EXPECT_TRUE(hit_test_at_pointer(view, strokes, selected, 330, 150, 1.0f));
}

TEST(StrokeFromShape, Fields) {
  const RecognizedShape shape =
      RectangleShape{std::array<Vec2, 4>{Vec2{100, 100}, Vec2{300, 100}, Vec2{300, 200}, Vec2{100, 200}}};
  const Rgba colour{0.2f, 0.4f, 0.6f, 1.0f};
  const Stroke s = stroke_from_shape(shape, 77, colour, 12.0f);
  EXPECT_EQ(s.id, 77u);
  EXPECT_EQ(s.color, colour);
  EXPECT_EQ(s.width, 12.0f);
  EXPECT_TRUE(s.finalized);
  EXPECT_EQ(s.tool, StrokeTool::Shape);
  // Pins the number behind the enumerator too, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(s.tool), 2);
  ASSERT_TRUE(s.shape.has_value());
  EXPECT_EQ(*s.shape, shape);
  EXPECT_FALSE(s.points.empty());
  EXPECT_FALSE(s.vertices.empty());
  // The box holds the outline, half the width beyond the corners.
  EXPECT_LE(s.bbox[0], 100.0f);
  EXPECT_GE(s.bbox[2], 300.0f);
}

// The figure sits between two other strokes, which shows that the exact one takes its place in the
// drawing order instead of moving to the top.
TEST(ShapeConversion, AHandDrawnRectangleBecomesExactInPlaceAndUndoBringsItBack) {
  const std::vector<Vec2> corners = {{400, 400}, {800, 400}, {800, 700}, {400, 700}};
  const Rgba red{0.8f, 0.1f, 0.1f, 1.0f};
  Document doc = Document::create();
  Page& page = doc.current_page();
  page.loaded = true;
  page.strokes.push_back(ink(1, {{100, 100}, {150, 120}}));
  page.strokes.push_back(ink_of(5, synth::closed_path(corners, 8.0f, synth::Noise{3, 4.0f}), red));
  page.strokes.push_back(ink(9, {{1500, 1500}, {1600, 1500}}));
  // A full copy taken before the change, so that undo can be compared with every field of the
  // original.
  const Stroke hand_drawn = page.strokes[1];

  // The point is the middle of the right edge, x = 800 between y = 400 and 700, so it lies on the
  // drawn outline.
  auto conversion = shape_conversion_at(page.strokes, Vec2{800, 550}, 0.5f);
  ASSERT_TRUE(conversion.has_value());
  EXPECT_EQ(conversion->id, 5u);
  EXPECT_EQ(conversion->stroke.id, 5u);
  EXPECT_EQ(conversion->stroke.color, red);
  EXPECT_EQ(conversion->stroke.width, 5.0f);
  ASSERT_TRUE(conversion->stroke.shape.has_value());
  EXPECT_TRUE(conversion->stroke.shape->is<RectangleShape>());

  // The id is a field of its own beside the stroke, so it can be passed along while the stroke is
  // moved out.
  update_stroke(page, conversion->id, std::move(conversion->stroke));
  ASSERT_EQ(page.strokes.size(), 3u);
  EXPECT_EQ(page.strokes[1].id, 5u);
  EXPECT_TRUE(page.strokes[1].shape.has_value());
  EXPECT_EQ(page.strokes[2].id, 9u);

  ASSERT_TRUE(undo(doc).has_value());
  EXPECT_EQ(doc.current_page().strokes[1], hand_drawn);
  EXPECT_FALSE(undo(doc).has_value()) << "the conversion is one history entry";
}

TEST(ShapeConversion, Nothing) {
  const Stroke scribble = ink_of(2, synth::scribble({500, 500}, 60, 12.0f, 7), {0, 0, 0, 1});
  Stroke box = stroke_from_points(3, "", {Vec2{1000, 1000}, Vec2{1200, 1000}, Vec2{1200, 1100}, Vec2{1000, 1100}});
  // stroke_from_points makes a picture stroke, so the image is removed before the text goes in;
  // this stroke is then a text box only.
  box.image.reset();
  box.text = TextBox{"hi", 40.0f, FontFamily::Sans, 200.0f};
  Stroke picture = stroke_from_points(4, "p.png", {Vec2{1400, 1400}, Vec2{1600, 1400}, Vec2{1600, 1600}, Vec2{1400, 1600}});
  const std::vector<Stroke> strokes = {scribble, box, picture};
  struct Case {
    const char* name;
    Vec2 at;
  };
  // The second row aims at one of the scribble's own points, so ink is found there and the refusal
  // comes from recognition. Box and picture have rectangular outlines, yet converting them would
  // lose their content.
  const Case cases[] = {
      {"empty page area", {100, 2500}},
      {"ink that is no figure", {scribble.points[30].x, scribble.points[30].y}},
      {"a text box keeps its text", {1100, 1050}},
      {"a picture keeps its picture", {1500, 1500}},
  };
  for (const Case& c : cases) EXPECT_FALSE(shape_conversion_at(strokes, c.at, 0.5f).has_value()) << c.name;
}

TEST(UpdateMakeSpaceDrag, FollowsThePointerInPageUnits) {
  Viewport v;
  v.page_size = kA4Extent;
  v.origin = {10.0f, 50.0f};
  v.zoom = 0.25f;
  v.user_zoom = 2.0f;  // 0.5 pixels per unit
  v.scroll = {0.0f, -100.0f};
  MakeSpaceDrag drag;
  drag.active = true;
  drag.line_y = 500.0f;  // on screen at 50 + 0.5 x 400 = 250
  // The pointer is 50 pixels below the line's place at 250, and at 0.5 pixels per unit that makes
  // 50 / 0.5 = 100 units. At 200 it is as far above, hence -100.
  update_make_space_drag(v, drag, 300.0f);
  EXPECT_FLOAT_EQ(drag.delta, 100.0f);
  update_make_space_drag(v, drag, 200.0f);
  EXPECT_FLOAT_EQ(drag.delta, -100.0f);

  MakeSpaceDrag idle;
  update_make_space_drag(v, idle, 300.0f);
  EXPECT_EQ(idle.delta, 0.0f) << "no drag, no offset";
  // A zoom of zero leaves no scale to divide by, so the previous offset of 7 has to survive.
  Viewport flat = v;
  flat.zoom = 0.0f;
  drag.delta = 7.0f;
  update_make_space_drag(flat, drag, 300.0f);
  EXPECT_EQ(drag.delta, 7.0f) << "a view without length keeps the offset";
}

}  // namespace
}  // namespace tavrin
