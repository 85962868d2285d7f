// The pictures that stand in for drawing ink again, read back pixel by pixel: the last whole
// picture shown moved and scaled after the view moved until the cache is drawn sharp, the picture
// of a moved selection, and a live stroke that redraws only its own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "base/clock.h"
#include "editing/eraser.h"
#include "editing/selection.h"
#include "model/document.h"
#include "model/page_strokes.h"
#include "gpu/canvas_fixture.h"

namespace tavrin::gpu::testing {
namespace {

constexpr std::array<int, 3> kWhitePx{255, 255, 255};
constexpr std::array<int, 3> kRedPx{255, 0, 0};
constexpr std::array<int, 3> kBluePx{0, 0, 255};

// A thick diagonal bar as one strip, so that its edges cut pixels.
Stroke bar(uint64_t id, Vec2 a, Vec2 b, float half_width, Rgba colour) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float nx = -dy / len * half_width, ny = dx / len * half_width;
  std::vector<Vertex> strip = {{{a.x + nx, a.y + ny}, colour}, {{a.x - nx, a.y - ny}, colour},
                               {{b.x + nx, b.y + ny}, colour}, {{b.x - nx, b.y - ny}, colour}};
  return Stroke::create(id, {{a.x, a.y, 0, 1}, {b.x, b.y, 0, 1}}, std::move(strip), colour);
}

// How far two frames are apart: the largest channel difference and how many channels differ by
// more than `step`.
struct Difference {
  int worst = 0;
  size_t beyond = 0;
};

Difference difference(const Image& a, const Image& b, int step) {
  Difference d;
  for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
    const int c = std::abs(a.rgba[i] - b.rgba[i]);
    d.worst = std::max(d.worst, c);
    d.beyond += c > step ? 1 : 0;
  }
  return d;
}

class InkPictures : public CanvasTest {
 protected:
  // A page of a red square, a blue square and a translucent green bar crossing both.
  Page page = make_page(1, {100, 100}, Background::Blank,
                        {rect_stroke(1, 10, 10, 40, 40, {1, 0, 0, 1}), rect_stroke(2, 60, 60, 90, 90, {0, 0, 1, 1}),
                         bar(3, {5, 95}, {95, 5}, 4, {0, 0.6f, 0, 0.5f})});

  // The frame drawn from nothing, as the cache shows it when it is whole.
  Image direct_frame() {
    canvas->gpu.ink_cache->holds.reset();
    if (canvas->gpu.ink_preview) canvas->gpu.ink_preview->holds.reset();
    Image img = frame();
    EXPECT_FALSE(ink_cache_filling(*canvas));
    return img;
  }
};

// After a zoom the first frame is the last whole picture scaled, and the cache is drawn for the
// new view after it; the next frame is the sharp one, as a direct draw makes it. Zooming back
// shows the earlier picture again at once.
TEST_P(InkPictures, AZoomShowsTheScaledPictureAtOnceThenTheSharpOne) {
  resize(100, 100);
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image before = frame();
  const uint64_t draws = canvas->gpu.ink_cache->draws;

  look_at(2.0f, {-50, -50});  // page 25 .. 75 fills the window
  const Image first = frame();
  EXPECT_TRUE(ink_cache_filling(*canvas));  // a sharp frame is to follow
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws);
  draw_owed_ink(*canvas);  // once the scaled frame is shown
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  EXPECT_NE(first.rgba, before.rgba);
  EXPECT_EQ(rgb(first, 20, 20), kRedPx);   // page (35, 35): inside the red square
  EXPECT_EQ(rgb(first, 80, 80), kBluePx);  // page (65, 65): inside the blue one
  EXPECT_EQ(rgb(first, 70, 10), kWhitePx);  // page (60, 30): paper

  const Image sharp = frame();
  EXPECT_FALSE(ink_cache_filling(*canvas));
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  // The scaled picture differs from the sharp one only along edges, by what a pixel blurs.
  const Difference d = difference(first, sharp, 8);
  EXPECT_LE(d.beyond, first.rgba.size() / 10);

  look_at(1.0f, {0, 0});
  EXPECT_EQ(frame().rgba, before.rgba);  // the earlier picture, sharp at once
  EXPECT_FALSE(ink_cache_filling(*canvas));
  look_at(2.0f, {-50, -50});
  EXPECT_EQ(frame().rgba, sharp.rgba);  // and back again
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  EXPECT_EQ(sharp.rgba, direct_frame().rgba);
}

// The old picture is never shown once the ink changed: an edit right after a zoom, or a zoom
// right after an edit, draws the ink itself.
TEST_P(InkPictures, AnEditIsNeverShownFromAnOlderPicture) {
  resize(100, 100);
  Document doc = Document::from_pages({std::move(page)}, 0, 100, 2);
  Page& shown = doc.current_page();
  canvas->sync_renderer_page(shown);
  look_at(1.0f, {0, 0});
  (void)frame();
  look_at(2.0f, {-50, -50});
  (void)frame();  // the scaled picture

  add_stroke(shown, rect_stroke(4, 60, 20, 70, 30, {1, 0, 0, 1}));  // page (65, 25): pixel (80, 0 .. 10)
  canvas->sync_renderer_page(shown);
  Image img = frame();
  EXPECT_EQ(rgb(img, 80, 5), kRedPx);
  EXPECT_FALSE(ink_cache_filling(*canvas));

  look_at(1.0f, {0, 0});  // back where an older picture was drawn, without the new stroke
  img = frame();             // the new picture scaled, not the older one
  EXPECT_EQ(rgb(img, 65, 25), kRedPx);
  EXPECT_EQ(sharp_frame().rgba, direct_frame().rgba);

  ASSERT_TRUE(erase_at(doc, EraserMode::All, 65, 20, 2, kEraserMargin, std::chrono::steady_clock::now()));
  canvas->sync_renderer_page(shown);
  look_at(2.0f, {-50, -50});  // the erase and a zoom in one frame
  img = frame();
  EXPECT_EQ(rgb(img, 80, 5), kWhitePx);
  EXPECT_EQ(img.rgba, direct_frame().rgba);
}

// A moved selection is drawn from one picture of its strokes, over the ink without them: by
// whole pixels it looks as the strokes drawn there do, translucent edges and all.
TEST_P(InkPictures, AMovedSelectionIsDrawnFromOnePictureAsItsStrokesWouldBe) {
  resize(100, 100);
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  (void)frame();

  Selection sel;
  sel.ids = {1, 3};
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{20, 20}};
  Image img;
  for (int i = 1; i <= 4; ++i) {
    sel.pending = Vec2{20.0f + 5.0f * i, 20.0f + 2.0f * i};
    apply_selection_transform(page, sel);
    follow_selection_drag(*canvas, page, sel);
    img = frame();
    ASSERT_TRUE(canvas->gpu.drag_picture.has_value());
  }
  EXPECT_EQ(canvas->gpu.drag_picture->target.draws, 1u);  // drawn at the first move only
  EXPECT_EQ(rgb(img, 45, 25), kRedPx);              // the red square moved by (20, 8)
  EXPECT_EQ(rgb(img, 15, 12), kWhitePx);

  ASSERT_TRUE(settle_selection_drag(page, sel));
  sel.drag.v = SelectionDrag::Idle{};
  follow_selection_drag(*canvas, page, sel);
  EXPECT_FALSE(canvas->gpu.drag_picture.has_value());  // let go with the drag
  const Image settled = frame();
  const Difference d = difference(img, settled, 1);
  EXPECT_LE(d.worst, 2);
  EXPECT_EQ(d.beyond, 0u);

  // The same strokes dragged again from elsewhere: a new picture, of where they are now.
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{50, 50}};
  sel.pending = Vec2{40.0f, 50.0f};
  apply_selection_transform(page, sel);
  follow_selection_drag(*canvas, page, sel);
  img = frame();
  EXPECT_EQ(canvas->gpu.drag_picture->target.draws, 1u);
  EXPECT_EQ(rgb(img, 35, 25), kRedPx);  // moved back by 10
  EXPECT_EQ(rgb(img, 55, 25), kWhitePx);
}

// A live stroke redraws the pixels it covers; every other pixel comes from the cache, so a
// stroke begun elsewhere leaves nothing of the last one behind.
TEST_P(InkPictures, ALiveStrokeRedrawsOnlyItsPixelsAndLeavesNothingBehind) {
  resize(100, 100);
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image still = frame();

  canvas->live.live_colour = {0, 0, 0, 1};
  canvas->live.live_width_mm = 2.0f;
  begin_live_stroke(*canvas, 70, 10, 1.0f, 0.0);
  for (int i = 1; i <= 10; ++i) extend_live_stroke(*canvas, 70 + 2.0f * i, 10, 1.0f, 0.02 * i);
  Image img = frame();
  EXPECT_EQ(rgb(img, 80, 10), (std::array<int, 3>{0, 0, 0}));
  size_t changed = 0;
  for (uint32_t y = 0; y < 100; ++y) {
    for (uint32_t x = 0; x < 100; ++x) {
      const bool near = x >= 60 && x < 100 && y < 25;
      if (!near) ASSERT_EQ(img.at(x, y), still.at(x, y)) << x << ", " << y;
      changed += img.at(x, y) != still.at(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 20u);

  begin_live_stroke(*canvas, 10, 70, 1.0f, 1.0);
  for (int i = 1; i <= 10; ++i) extend_live_stroke(*canvas, 10 + 2.0f * i, 70, 1.0f, 1.0 + 0.02 * i);
  img = frame();
  EXPECT_EQ(rgb(img, 20, 70), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(img, 80, 10), rgb(still, 80, 10));  // the last stroke is gone
  canvas->live.live_vertex_count = 0;
  EXPECT_EQ(frame().rgba, still.rgba);
}

// The page after the current one is drawn ahead once the view stood still; a turn to it shows
// that picture without drawing the page, as the page drawn there looks. A page changed since it
// was drawn ahead is drawn itself.
TEST_P(InkPictures, APageDrawnAheadIsShownAtOnceWhenTurnedTo) {
  resize(100, 100);
  Page next = make_page(2, {100, 100}, Background::Lined,
                        {bar(11, {10, 10}, {90, 90}, 5, {0, 0, 1, 0.7f}), rect_stroke(12, 20, 60, 40, 80, {1, 0, 0, 1})});
  rebuild_geometry_cache(next);
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  (void)frame();
  const Page* const ahead[] = {&next};
  const Instant t0 = system_monotonic_clock().now();
  const std::optional<Instant> wake = draw_pages_ahead(*canvas, ahead, t0);
  ASSERT_TRUE(wake.has_value());
  EXPECT_EQ(*wake, t0 + kStillBeforeAhead);  // the view has to stand still first
  EXPECT_TRUE(canvas->page_pictures.empty());
  const Instant later = t0 + kStillBeforeAhead;
  EXPECT_EQ(draw_pages_ahead(*canvas, ahead, later), later);  // drawn; called again for the rest
  EXPECT_EQ(draw_pages_ahead(*canvas, ahead, later), std::nullopt);
  ASSERT_EQ(canvas->page_pictures.size(), 1u);

  const uint64_t draws = canvas->gpu.ink_cache->draws;
  const uint64_t appends = canvas->gpu.ink_cache->appends;
  canvas->sync_renderer_page(next);
  const Image turned = frame();
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws);  // no ink pass
  EXPECT_EQ(canvas->gpu.ink_cache->appends, appends);
  EXPECT_TRUE(canvas->page_pictures.empty());
  EXPECT_EQ(rgb(turned, 30, 70), kRedPx);
  EXPECT_EQ(turned.rgba, direct_frame().rgba);

  // Back to the first page, drawn ahead, then changed before the turn.
  const Page* const back[] = {&page};
  const Instant t1 = later + std::chrono::seconds(1);
  (void)draw_pages_ahead(*canvas, back, t1);
  EXPECT_EQ(draw_pages_ahead(*canvas, back, t1 + kStillBeforeAhead), t1 + kStillBeforeAhead);
  ASSERT_EQ(canvas->page_pictures.size(), 1u);
  add_stroke(page, rect_stroke(4, 60, 20, 70, 30, {0, 0, 0, 1}));
  canvas->sync_renderer_page(page);
  const Image changed = frame();
  EXPECT_EQ(rgb(changed, 65, 25), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(changed.rgba, direct_frame().rgba);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, InkPictures, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
