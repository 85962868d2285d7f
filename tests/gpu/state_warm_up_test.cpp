// The programs and states drawn ahead once the page is shown: every group is drawn once, no pixel
// of the window or of the ink cache changes, and the frames after it (a zoom's moved picture and
// its sharp frame, a live stroke, another page turned to with buffers made since) are the frames
// a canvas that never drew them shows.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/canvas_fixture.h"
#include "gpu/state_warm_up.h"
#include "render/viewport.h"

namespace tavrin::gpu {
namespace {

using namespace testing;

class StateWarmUp : public CanvasTest {};

std::vector<uint8_t> cache_pixels(const Canvas& canvas) {
  const InkCache& cache = *canvas.gpu.ink_cache;
  std::vector<uint8_t> px(size_t{cache.width} * cache.height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, cache.framebuffer.get());
  glReadPixels(0, 0, static_cast<GLsizei>(cache.width), static_cast<GLsizei>(cache.height), GL_RGBA, GL_UNSIGNED_BYTE,
               px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return px;
}

// Translucent ink (drawn with the stencil) and opaque ink on a patterned page, and a second page.
std::vector<Page> pages() {
  std::vector<Page> p;
  p.push_back(make_page(1, {100, 100}, Background::Grid5mm,
                        {rect_stroke(1, 0, 40, 100, 60, {0, 0, 1, 0.5f}), rect_stroke(2, 40, 0, 60, 100, {1, 0, 0, 1})}));
  p.push_back(make_page(2, {100, 100}, Background::Lined, {rect_stroke(3, 10, 10, 90, 30, {0, 0.6f, 0, 1})}));
  return p;
}

TEST_P(StateWarmUp, DrawsEveryGroupOnceChangesNoPixelAndLeavesTheFramesAfterItAsTheyWere) {
  // What each canvas shows, in turn: the page, a zoom step's first frame and its sharp frame, a
  // live stroke, the second page.
  const auto session = [&](bool warm) {
    std::vector<std::vector<uint8_t>> shown;
    resize(120, 120);
    std::vector<Page> p = pages();
    canvas->pattern_colour = 2;
    canvas->sync_renderer_page(p[0]);
    look_at(1.0f, {10, 10});
    shown.push_back(sharp_frame().rgba);
    if (warm) {
      const Surface& s = *canvas->gpu.surface;
      const std::vector<uint8_t> window = read_pixels(s);
      const std::vector<uint8_t> cache = cache_pixels(*canvas);
      size_t groups = 0;
      while (warm_up_next_group(*canvas)) ++groups;
      EXPECT_EQ(groups, kWarmUpGroups);
      EXPECT_FALSE(warm_up_owed(*canvas));
      EXPECT_FALSE(warm_up_next_group(*canvas));
      EXPECT_EQ(take_gl_error(), "");
      EXPECT_TRUE(read_pixels(s) == window) << "the warm-up drew into the window";
      EXPECT_TRUE(cache_pixels(*canvas) == cache) << "the warm-up drew into the ink cache";
    }
    zoom_at(canvas->view, 60.0f, 60.0f, 1.25f);
    update_camera(*canvas);
    shown.push_back(frame().rgba);
    draw_owed_ink(*canvas);
    shown.push_back(sharp_frame().rgba);
    begin_live_stroke(*canvas, 20, 20, 1.0f, 0.0);
    for (int i = 1; i < 20; ++i) extend_live_stroke(*canvas, 20.0f + 3.0f * i, 20.0f + 2.0f * i, 1.0f, 0.01 * i);
    shown.push_back(frame().rgba);
    canvas->live = LiveStroke{};
    canvas->sync_renderer_page(p[1]);
    shown.push_back(sharp_frame().rgba);
    return shown;
  };
  const std::vector<std::vector<uint8_t>> warmed = session(true);
  // The same on a canvas that never drew ahead.
  canvas.reset();
  SetUp();
  const std::vector<std::vector<uint8_t>> plain = session(false);
  ASSERT_EQ(warmed.size(), plain.size());
  const char* names[] = {"the page", "the zoom's first frame", "the zoom's sharp frame", "the live stroke",
                         "the second page"};
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(warmed[i] == plain[i]) << names[i] << " differs";
}

// A suspended canvas has no surface to draw into: no group is drawn, all stay owed.
TEST_P(StateWarmUp, DrawsNothingWithoutASurface) {
  drop_surface(canvas->gpu);
  EXPECT_FALSE(warm_up_next_group(*canvas));
  EXPECT_TRUE(warm_up_owed(*canvas));
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, StateWarmUp, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu
