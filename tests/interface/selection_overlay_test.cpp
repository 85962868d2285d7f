/*
 * Checks what the selection overlay puts on screen and the text and lock state that go with it.
 * Strokes are reduced to an id and a bounding box, and a selection names them by id.
 * selection_overlay turns both, through the viewport and the pixels per point, into a flat list of
 * shapes whose order is the painting order. The tests therefore address shapes by index. The
 * interface language is shared between tests, and the German texts expected here rely on it being
 * restored.
 */
#include "interface/selection_overlay.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

using Kind = OverlayShape::Kind;

// Only the id and the bounding box are set, so the expected overlay positions follow from the box
// and never from stroke points.
Stroke stroke_box(uint64_t id, float x0, float y0, float x1, float y1) {
  Stroke s;
  s.id = id;
  s.bbox = {x0, y0, x1, y1};
  return s;
}

// Page units straight to pixels, shifted by the scroll and the origin.
Viewport identity_view() {
  // With both zooms at 1, the expected numbers below need only the shift and the division by
  // pixels per point.
  Viewport v;
  v.zoom = 1.0f;
  v.user_zoom = 1.0f;
  return v;
}

TEST(SelectionOverlay, RubberBandFilledThenOutlinedWithSortedCorners) {
  Selection sel;
  // Dragged from the lower right to the upper left: the start is the larger corner on both axes,
  // so the corners must be sorted before drawing.
  sel.drag.v = SelectionDrag::Marquee{{300, 400}, {100, 200}};
  Viewport v = identity_view();
  v.scroll = {10, 0};
  v.origin = {0, 20};
  const std::vector<OverlayShape> shapes = selection_overlay(sel, {}, v, 2.0f);
  ASSERT_EQ(shapes.size(), 2u);
  for (const OverlayShape& s : shapes) {
    EXPECT_EQ(s.kind, Kind::Rect);
    EXPECT_EQ(s.a, (Vec2{55, 110}));  // ((100 + 10) / 2, (200 + 20) / 2)
    // The drag's start maps to ((300 + 10) / 2, (400 + 20) / 2).
    EXPECT_EQ(s.b, (Vec2{155, 210}));
    EXPECT_EQ(s.radius, 4.0f);
  }
  EXPECT_TRUE(shapes[0].filled);
  EXPECT_EQ(shapes[0].colour, premul8(5, 16, 33, 35));
  EXPECT_FALSE(shapes[1].filled);
  EXPECT_EQ(shapes[1].thickness, 1.5f);
  EXPECT_EQ(shapes[1].colour, premul8(69, 138, 220, 220));
}

TEST(SelectionOverlay, BoxHandlesAndLabelInPaintingOrder) {
  // Stroke 3 stays unselected. If it counted, its box would pull the union's corner from (100,
  // 200) to (0, 0).
  const std::vector<Stroke> strokes = {stroke_box(1, 100, 200, 180, 260), stroke_box(2, 150, 250, 300, 400),
                                       stroke_box(3, 0, 0, 10, 10)};
  Selection sel;
  sel.ids = {1, 2};
  const std::vector<OverlayShape> shapes = selection_overlay(sel, strokes, identity_view(), 2.0f);

  // Later shapes cover earlier ones: frame, handle line, handle disc and ring, four corner pairs,
  // then the label on top.
  const std::vector<Kind> kinds = {Kind::Rect, Kind::Line, Kind::Circle, Kind::Circle, Kind::Rect,
                                   Kind::Rect, Kind::Rect, Kind::Rect, Kind::Rect, Kind::Rect,
                                   Kind::Rect, Kind::Rect, Kind::Text};
  // Must stop the test on a mismatch, since the code below indexes up to shapes[12].
  ASSERT_EQ(shapes.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(shapes[i].kind, kinds[i]) << i;

  // The union (100, 200) … (300, 400) in points at 2 pixels per point.
  EXPECT_EQ(shapes[0].a, (Vec2{50, 100}));
  EXPECT_EQ(shapes[0].b, (Vec2{150, 200}));
  EXPECT_FALSE(shapes[0].filled);
  EXPECT_EQ(shapes[0].colour, rgb8(70, 150, 255));
  EXPECT_EQ(shapes[1].a, (Vec2{100, 100}));
  EXPECT_EQ(shapes[1].b, (Vec2{100, 76}));  // the rotate handle 24 points above
  EXPECT_TRUE(shapes[2].filled);
  EXPECT_EQ(shapes[2].a, (Vec2{100, 76}));
  EXPECT_EQ(shapes[3].colour, rgb8(40, 90, 180));

  // Corner squares: top-left, top-right, bottom-right, bottom-left, each filled then outlined.
  const Vec2 corners[] = {{50, 100}, {150, 100}, {150, 200}, {50, 200}};
  for (size_t k = 0; k < 4; ++k) {
    // The pairs start after the four shapes of frame and rotate handle; k = 3 gives 10 and 11,
    // which leaves 12 for the label.
    const OverlayShape& fill = shapes[4 + 2 * k];
    const OverlayShape& ring = shapes[5 + 2 * k];
    EXPECT_EQ(fill.a, (Vec2{corners[k].x - 3.5f, corners[k].y - 3.5f})) << k;
    EXPECT_EQ(fill.b, (Vec2{corners[k].x + 3.5f, corners[k].y + 3.5f})) << k;
    EXPECT_TRUE(fill.filled);
    EXPECT_FALSE(ring.filled);
    EXPECT_EQ(ring.a, fill.a);
    EXPECT_EQ(ring.colour, rgb8(30, 80, 170));
  }

  // Centred under the box, 16 points below its bottom edge at 200.
  EXPECT_EQ(shapes[12].a, (Vec2{100, 216}));
  EXPECT_EQ(shapes[12].text_size, 11.0f);
  EXPECT_EQ(shapes[12].text, "2 Objekte | [R] Drehen [Entf] Löschen");
}

TEST(SelectionOverlay, NothingWithoutASelectedStrokeOnThePage) {
  const std::vector<Stroke> strokes = {stroke_box(1, 0, 0, 10, 10)};
  Selection sel;
  EXPECT_TRUE(selection_overlay(sel, strokes, identity_view(), 1.0f).empty());
  sel.ids = {5};  // selected on another page
  EXPECT_TRUE(selection_overlay(sel, strokes, identity_view(), 1.0f).empty());
}

TEST(SelectionLabel, OneAndManyInBothLanguages) {
  EXPECT_EQ(selection_label(1), "1 Objekt | [R] Drehen [Entf] Löschen");
  EXPECT_EQ(selection_label(3), "3 Objekte | [R] Drehen [Entf] Löschen");
  // The language outlives this test. The checks are EXPECT, not ASSERT, so a failing one still
  // reaches the reset at the end.
  set_ui_is_english(true);
  EXPECT_EQ(selection_label(1), "1 object | [R] Rotate [Del] Delete");
  EXPECT_EQ(selection_label(3), "3 objects | [R] Rotate [Del] Delete");
  set_ui_is_english(false);
}

// The lock button follows the selection: grey without one on the page, locked for a picture until
// it is toggled, and free again for a new set of strokes.
TEST(SelectionOverlay, AspectLockFollowsTheSelectionAndItsToggle) {
  Stroke picture = stroke_box(2, 0, 0, 10, 10);
  picture.image = "a.png";
  const std::vector<Stroke> page = {stroke_box(1, 0, 0, 10, 10), picture};
  Selection sel;
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::NothingSelected);
  // A selection without a stroke on this page counts the same as an empty one.
  sel.ids = {7};  // on another page
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::NothingSelected);
  sel.ids = {1};
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::Free);
  sel.update_cache(page);
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::Locked);
  sel.ids = {1, 2};
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::Locked);
  sel.update_cache(page);
  EXPECT_EQ(aspect_lock_of(sel, page), AspectLock::Free);
}

}  // namespace
}  // namespace tavrin
