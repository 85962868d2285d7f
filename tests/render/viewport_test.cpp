/*
 * Checks the arithmetic that places pages in a window: stacking pages around an anchor, fitting,
 * panning, zooming, mapping screen points to the page, and the uniforms that carry the same
 * mapping to the shaders. The view tests build a CanvasView, change a few viewport fields and
 * compare the outcome with figures worked out by hand. One relation ties them together: screen =
 * (page + scroll) × zoom × user_zoom + origin, so scroll is in page units and origin in pixels.
 * page_under inverts it separately, which keeps the checks on zoom_at and scroll_to_y independent
 * of screen_to_page.
 */
#include "render/viewport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/plain_view.h"

namespace tavrin {
namespace {

// The page is 1000 × 1000 unless a test names its own, as those that depend on the page's border
// do. user_zoom starts at 1, so zoom alone is the scale until a test changes it.
CanvasView plain_view(uint32_t w, uint32_t h, float zoom, Vec2 origin = {}, Vec2 page = {1000.0f, 1000.0f}) {
  return test::plain_view(w, h, zoom, origin, page);
}

// The page point under a screen point, without clamping.
Vec2 page_under(const CanvasView& v, float x, float y) {
  // Both factors must be non-zero, or the division below yields no usable point.
  const float s = v.viewport.zoom * v.viewport.user_zoom;
  return {(x - v.viewport.origin.x) / s - v.viewport.scroll.x, (y - v.viewport.origin.y) / s - v.viewport.scroll.y};
}

// Offsets are relative to the anchor's top-left corner. The x offset is half of anchor width minus
// page width: (3000 − 2100) / 2 = 450 for page 0 and (3000 − 1000) / 2 = 1000 for page 2. The y
// offset sums the heights in between, negative above the anchor.
TEST(LayoutPages, StacksPagesTouchingAndCentredOnTheAnchor) {
  const std::vector<Vec2> sizes = {{2100, 2970}, {3000, 1000}, {1000, 500}};
  const PageStack s = layout_pages(sizes, 1);
  ASSERT_EQ(stack_count(s), 3u);
  EXPECT_EQ(s.anchor, 1u);
  EXPECT_EQ(stack_offset(s, 1), (Vec2{0, 0}));
  EXPECT_EQ(stack_offset(s, 0), (Vec2{450, -2970}));  // narrower than the anchor: positive x
  EXPECT_EQ(stack_offset(s, 2), (Vec2{1000, 1000}));
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(stack_size(s, i), sizes[i]) << i;

  // Wider than the anchor: negative x, half the difference in width.
  const PageStack wide = layout_pages(sizes, 2);
  EXPECT_EQ(stack_offset(wide, 1).x, -1000.0f);
  // Two heights add up above the anchor: −(1000 + 2970) = −3970, and x is (1000 − 2100) / 2 =
  // −550.
  EXPECT_EQ(stack_offset(wide, 0), (Vec2{-550, -3970}));
}

// An anchor of 7 in a stack of two falls back to the last index, 1, so callers may pass a stale
// page number. An empty list gives an empty stack whatever the anchor is.
TEST(LayoutPages, AnchorBeyondTheEndAndSmallStacks) {
  const std::vector<Vec2> sizes = {{100, 200}, {100, 300}};
  const PageStack s = layout_pages(sizes, 7);
  EXPECT_EQ(s.anchor, 1u);
  EXPECT_EQ(stack_offset(s, 0), (Vec2{0, -200}));
  EXPECT_EQ(stack_offset(s, 1), (Vec2{0, 0}));

  const std::vector<Vec2> one = {{100, 200}};
  const PageStack single = layout_pages(one, 0);
  ASSERT_EQ(stack_count(single), 1u);
  EXPECT_EQ(stack_offset(single, 0), (Vec2{0, 0}));
  EXPECT_EQ(stack_count(layout_pages(std::span<const Vec2>{}, 3)), 0u);
}

// The result pairs a flag, whether the centre lies on a page, with an index. Off the stack the
// flag is false and the index still names the nearest end: the last page below, page 0 above.
// Where two pages touch, the shared edge belongs to the lower one.
TEST(PageAtScreenCentre, TopEdgeBelowAndAbove) {
  const std::vector<Vec2> sizes = {{100, 200}, {100, 300}};
  const PageStack stack = layout_pages(sizes, 0);  // pages at y 0 and 200, ending at 500
  CanvasView v = plain_view(800, 600, 1.0f);      // centre y 300 → page y 300 − scroll
  // The scrolls 100, 150, −199, −300 and 400 probe page y 200, 150, 499, 600 and −100.
  struct Case {
    float scroll_y;
    PageAtCentre expected;
  } cases[] = {
      {100.0f, {true, 1}},    // exactly the top edge of the second page
      {150.0f, {true, 0}},    // inside the first page
      {-199.0f, {true, 1}},   // the bottom edge of the last page still counts
      {-300.0f, {false, 1}},  // below the last page
      {400.0f, {false, 0}},   // above the first page
  };
  for (const Case& c : cases) {
    v.viewport.scroll.y = c.scroll_y;
    EXPECT_EQ(page_at_screen_centre(v, stack), c.expected) << "scroll " << c.scroll_y;
  }
  EXPECT_EQ(page_at_screen_centre(v, PageStack{}), (PageAtCentre{false, 0}));
}

// With origin (10, 20) and scale 1 the page covers screen x 10 to 110 and y 20 to 220, both ends
// included. One pixel further the inside variant returns no value, while screen_to_page clamps:
// (−50, 500) maps to (−60, 480) and lands on (0, 200).
TEST(ScreenToPage, InsideIncludesTheBorderOnly) {
  const CanvasView v = plain_view(800, 600, 1.0f, {10, 20}, {100, 200});
  EXPECT_EQ(screen_to_page_inside(v, 10, 20), (Vec2{0, 0}));
  EXPECT_EQ(screen_to_page_inside(v, 110, 220), (Vec2{100, 200}));
  EXPECT_FALSE(screen_to_page_inside(v, 9, 20));
  EXPECT_FALSE(screen_to_page_inside(v, 111, 20));
  EXPECT_FALSE(screen_to_page_inside(v, 50, 221));

  // Clamped variant: outside points land on the border.
  EXPECT_EQ(screen_to_page(v, -50, 500), (Vec2{0, 200}));
  EXPECT_EQ(screen_to_page(v, 60, 70), (Vec2{50, 50}));
}

// With a scale of 0 there is no inverse mapping, so both variants settle on the page's corner (0,
// 0). That point still goes through the inside test: a page of width −1 does not contain it and
// gives no value.
TEST(ScreenToPage, DegenerateScaleAndNanPageSize) {
  CanvasView v = plain_view(800, 600, 0.0f, {10, 20}, {100, 200});
  EXPECT_EQ(screen_to_page(v, 300, 300), (Vec2{0, 0}));
  EXPECT_EQ(screen_to_page_inside(v, 300, 300), (Vec2{0, 0}));
  v.viewport.page_size = {-1, 200};
  EXPECT_FALSE(screen_to_page_inside(v, 300, 300));

  CanvasView n = plain_view(800, 600, 1.0f, {0, 0}, {NAN, 200});
  EXPECT_EQ(screen_to_page(n, 5000, 5000), (Vec2{5000, 200}));  // NaN width: x unclamped
}

// The middle (400, 300) at scale 2 is page point (200, 150); x is then clamped to the page width
// of 100.
TEST(ViewCentreOnPage, IsTheClampedWindowMiddle) {
  const CanvasView v = plain_view(800, 600, 2.0f, {0, 0}, {100, 1000});
  EXPECT_EQ(view_centre_on_page(v), (Vec2{100, 150}));
}

// Scroll is in page units, so the pixel distance is divided by zoom × user_zoom = 4: 40 px become
// 10 units and −8 px become −2. At zoom 0 the pan is ignored, which keeps the scroll finite.
TEST(PanView, MovesByPixelsOverScale) {
  CanvasView v = plain_view(800, 600, 2.0f);
  v.viewport.user_zoom = 2.0f;
  pan_view(v, 40, -8);
  EXPECT_EQ(v.viewport.scroll, (Vec2{10, -2}));
  v.viewport.zoom = 0.0f;
  pan_view(v, 40, 40);
  EXPECT_EQ(v.viewport.scroll, (Vec2{10, -2}));
}

// user_zoom is held between 0.25 and 10 after multiplying, so even a factor of 0 gives 0.25. When
// the clamped value equals the old one, the whole view must stay equal, scroll included; otherwise
// repeated zooming at a bound would make the page drift.
TEST(ZoomAt, LimitsAndBounds) {
  struct Case {
    float start, factor, expected;
  } cases[] = {{1, 100, 10}, {1, 0, 0.25f}, {2, 1.5f, 3}, {10, 2, 10}, {0.25f, 0.5f, 0.25f}};
  for (const Case& c : cases) {
    CanvasView v = plain_view(800, 600, 0.5f, {30, 40});
    v.viewport.user_zoom = c.start;
    zoom_at(v, 200, 100, c.factor);
    EXPECT_FLOAT_EQ(v.viewport.user_zoom, c.expected) << c.start << " × " << c.factor;
  }
  // Already at a bound: nothing changes.
  CanvasView v = plain_view(800, 600, 0.5f, {30, 40});
  v.viewport.user_zoom = 10;
  v.viewport.scroll = {7, 9};
  const CanvasView before = v;
  zoom_at(v, 200, 100, 3);
  EXPECT_EQ(v, before);
}

// Starting from user_zoom 1, none of the four factors reaches a bound, so each one takes full
// effect.
TEST(ZoomAt, KeepsThePointUnderTheCursor) {
  CanvasView v = plain_view(1280, 850, 0.27f, {300, 12});
  v.viewport.scroll = {-40, 250};
  const float points[][2] = {{0, 0}, {640, 425}, {1279, 3}, {17, 849}};
  const float factors[] = {1.1f, 0.9f, 3.0f, 0.3f};
  for (const float f : factors) {
    for (const auto& p : points) {
      // A fresh copy for each pair keeps rounding errors and zoom steps from adding up.
      CanvasView z = v;
      const Vec2 before = page_under(z, p[0], p[1]);
      zoom_at(z, p[0], p[1], f);
      const Vec2 after = page_under(z, p[0], p[1]);
      EXPECT_NEAR(after.x, before.x, 0.05f) << f;
      EXPECT_NEAR(after.y, before.y, 0.05f) << f;
    }
  }
}

// A fit zoom of 0 leaves no page point to hold under the cursor. user_zoom still changes, but the
// scroll has to be left as it was.
TEST(ZoomAt, DegenerateFitLeavesTheScrollFinite) {
  CanvasView v = plain_view(800, 600, 0.0f);
  v.viewport.scroll = {3, 4};
  zoom_at(v, 100, 100, 2);
  EXPECT_EQ(v.viewport.user_zoom, 2.0f);
  EXPECT_EQ(v.viewport.scroll, (Vec2{3, 4}));
}

// The window middle is (300 − 30) / 0.5 = 540 units below the page's origin on screen, so the
// scroll becomes 540 − 1234 = −694. Horizontal scroll is not touched.
TEST(ScrollToY, BringsPageYToTheMiddle) {
  CanvasView v = plain_view(800, 600, 0.5f, {20, 30});
  v.viewport.scroll = {5, 0};
  scroll_to_y(v, 1234);
  EXPECT_NEAR(page_under(v, 400, 300).y, 1234.0f, 1e-3f);
  EXPECT_EQ(v.viewport.scroll.x, 5.0f);
}

// The margins take 48 px from each dimension, and 30 − 48 would be negative, giving a negative
// zoom. The free size is therefore held at 10 px or more, and the A4 height is the tighter side.
TEST(FitPageToWindow, TinyWindowUsesTenPixels) {
  CanvasView v = new_canvas_view(30, 30);
  EXPECT_FLOAT_EQ(v.viewport.zoom, 10.0f / 2970.0f);
}

TEST(FitPageToWindow, NewCanvasFitsA4) {
  const CanvasView v = new_canvas_view(1280, 850);
  // The height decides here: 802 / 2970 ≈ 0.27 against 1232 / 2100 ≈ 0.59. That leaves 24 px above
  // and below the page.
  const float zoom = std::fmin((1280.0f - 48) / 2100, (850.0f - 48) / 2970);
  EXPECT_FLOAT_EQ(v.viewport.zoom, zoom);
  EXPECT_FLOAT_EQ(v.viewport.origin.x, (1280 - 2100 * zoom) / 2);
  EXPECT_FLOAT_EQ(v.viewport.origin.y, (850 - 2970 * zoom) / 2);
  EXPECT_EQ(v.viewport.page_size, kA4Extent);
  EXPECT_EQ(v.viewport.viewport_size, (Vec2{1280, 850}));
  EXPECT_EQ(v.viewport.user_zoom, 1.0f);
  EXPECT_EQ(v.viewport.scroll, (Vec2{0, 0}));

  const CanvasView zero = new_canvas_view(0, 600);  // a zero side is configured as 1
  EXPECT_EQ(zero.surface_width, 1u);
  EXPECT_TRUE(std::isfinite(camera_uniforms(zero).transform_scale[0]));
}

// A left inset of 800 counts as 500, half of the 1000 px window, and leaves 500 px free. The width
// is now the tighter side, 452 / 2100 ≈ 0.215, and the page starts 24 px right of the inset, at x
// 524.
TEST(FitPageToWindow, InsetsAreLimitedToHalfTheWindow) {
  CanvasView v = new_canvas_view(1000, 800);
  v.viewport.inset_left = 800;
  v.viewport.inset_right = -50;  // negative counts as 0
  fit_page_to_window(v);
  const float zoom = std::fmin((500.0f - 48) / 2100, (800.0f - 48) / 2970);
  EXPECT_FLOAT_EQ(v.viewport.zoom, zoom);
  EXPECT_FLOAT_EQ(v.viewport.origin.x, 500 + (500 - 2100 * zoom) / 2);
}

// The zoom still comes from the A4 size; fitting the 100000-unit sheet would give about 0.0085.
// Its middle, (50000, 50000), is what gets centred: at x 700, the middle of the 1000 px right of
// the inset, and y 450.
TEST(FitPageToWindow, EndlessPageCentreLandsInTheFreeArea) {
  CanvasView v = new_canvas_view(1200, 900);
  v.current_page_size = kEndlessExtent;
  v.viewport.inset_left = 200;
  fit_page_to_window(v);
  const float zoom = std::fmin((1000.0f - 48) / 2100, (900.0f - 48) / 2970);
  EXPECT_FLOAT_EQ(v.viewport.zoom, zoom);
  EXPECT_NEAR(v.viewport.origin.x + 50000 * zoom, 200 + 1000 / 2.0f, 1e-2f);
  EXPECT_NEAR(v.viewport.origin.y + 50000 * zoom, 450.0f, 1e-2f);
  EXPECT_EQ(v.viewport.page_screen_size, (Vec2{100000 * zoom, 100000 * zoom}));
  EXPECT_EQ(v.viewport.page_size, kEndlessExtent);
}

// Zoom follows the largest page, here 952 / 4000 = 0.238, so turning to a smaller page does not
// change the scale. Horizontally the current page is centred, vertically the largest box, which
// keeps the top edge at y 24 for pages of any height. Refitting must not reset the user's scroll
// or zoom.
TEST(FitPageToWindow, LargestPageKeepsTheZoomAndScrollStays) {
  CanvasView v = new_canvas_view(1000, 1000);
  v.largest_page_size = {3000, 4000};
  v.viewport.scroll = {1, 2};
  v.viewport.user_zoom = 3;
  fit_page_to_window(v);
  const float zoom = v.viewport.zoom;
  EXPECT_FLOAT_EQ(zoom, (1000.0f - 48) / 4000);
  v.current_page_size = {1000, 500};
  fit_page_to_window(v);
  EXPECT_EQ(v.viewport.zoom, zoom);
  EXPECT_FLOAT_EQ(v.viewport.origin.x, (1000 - 1000 * zoom) / 2);  // the current page centred
  EXPECT_FLOAT_EQ(v.viewport.origin.y, (1000 - 4000 * zoom) / 2);  // the largest box centred
  EXPECT_EQ(v.viewport.page_screen_size, (Vec2{1000 * zoom, 500 * zoom}));
  EXPECT_EQ(v.viewport.scroll, (Vec2{1, 2}));
  EXPECT_EQ(v.viewport.user_zoom, 3.0f);
}

// Converts the shader's result from the −1 to 1 range back to pixels and compares it with the
// screen relation. The y axis flips, since it points up there and down on screen.
TEST(CameraUniforms, MatchesTheScreenMapping) {
  CanvasView v = plain_view(640, 480, 0.4f, {25, -30});
  v.viewport.user_zoom = 1.5f;
  v.viewport.scroll = {-12, 80};
  const CameraUniforms c = camera_uniforms(v);
  const float px = 333, py = 777;
  const float ndc_x = px * c.transform_scale[0] + c.transform_offset[0];
  const float ndc_y = py * c.transform_scale[1] + c.transform_offset[1];
  const float s = 0.4f * 1.5f;
  EXPECT_NEAR((ndc_x + 1) / 2 * 640, (px - 12) * s + 25, 1e-3f);
  EXPECT_NEAR((1 - ndc_y) / 2 * 480, (py + 80) * s - 30, 1e-3f);

  // A point p on a neighbour lies at p + offset on the current page. Only the translation changes,
  // by scale × offset; the scale stays shared.
  const CameraUniforms n = neighbour_camera(c, {100, -2970});
  EXPECT_FLOAT_EQ(n.transform_offset[0], c.transform_scale[0] * 100 + c.transform_offset[0]);
  EXPECT_FLOAT_EQ(n.transform_offset[1], c.transform_scale[1] * -2970 + c.transform_offset[1]);
  EXPECT_EQ(n.transform_scale[0], c.transform_scale[0]);
}

// The lift needs both conditions: paper 3 or 4, and adaptation switched on. The cases turn off one
// at a time.
TEST(CameraUniforms, InkLiftOnlyOnDarkPaperWithAdaptation) {
  struct Case {
    uint8_t paper;
    bool adapt;
    float lift;
  } cases[] = {{3, false, 0}, {4, false, 0}, {3, true, 1}, {4, true, 1}, {2, true, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    CanvasView v = new_canvas_view(100, 100);
    v.paper_colour = c.paper;
    v.adapt_ink_colors = c.adapt;
    const CameraUniforms u = camera_uniforms(v);
    // Without the cast a uint8_t would print as a character in the failure message.
    EXPECT_EQ(u.ink_params[0], c.lift) << int(c.paper) << " " << c.adapt;
    EXPECT_EQ(u.ink_params[1], 0.0f);
  }
}

// The ink shader widens strokes by half a pixel on each side: it needs the target's pixels.
TEST(CameraUniforms, CarryHalfTheTargetSizeInPixels) {
  const CameraUniforms u = camera_uniforms(new_canvas_view(640, 480));
  EXPECT_EQ(u.ink_params[2], 320.0f);
  EXPECT_EQ(u.ink_params[3], 240.0f);
}

}  // namespace
}  // namespace tavrin
