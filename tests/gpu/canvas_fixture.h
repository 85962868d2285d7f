// A whole canvas on an offscreen surface of Mesa's surfaceless EGL, with four samples or forced
// to one, and small builders of pages to draw on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl_harness.h"
#include "model/stroke.h"

namespace tavrin::gpu::testing {

// The canvas drawn with `samples` samples whatever the driver's choice (a software renderer is
// given one): targets, ink cache and pipelines made again for that count.
inline void force_sample_count(Canvas& canvas, uint32_t samples) {
  CanvasGpu& g = canvas.gpu;
  const SurfaceConfig& config = g.surface_state.config;
  g.sample_count = samples;
  g.msaa_view.reset();
  g.msaa_view = create_msaa_target(g.device, config, samples, GL_RGBA8);
  g.stencil_view = create_stencil_target(g.device, config.width, config.height, samples);
  g.ink_cache = create_ink_cache(config.width, config.height,
                                 g.msaa_view ? g.msaa_view->internal_format : gl_color_format(render_format(config)));
  auto pipelines = create_canvas_pipelines(g.device, samples, camera_uniforms(canvas.view));
  ASSERT_TRUE(pipelines) << pipelines.error();
  g.pipelines = std::move(pipelines).value();
}

// The canvas drawn with one sample: no multisampled target, single-sample stencil and pipelines.
inline void force_single_sample(Canvas& canvas) { force_sample_count(canvas, 1); }

inline bool offers_samples(const Canvas& canvas, uint32_t samples) {
  const std::vector<uint32_t>& offered = canvas.gpu.adapter.render_sample_counts;
  return std::find(offered.begin(), offered.end(), samples) != offered.end();
}

class CanvasTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    auto instance = create_instance(Platform::Surfaceless, nullptr);
    if (!instance) GTEST_FAIL() << "no surfaceless EGL here: " << instance.error();
    auto made = create_canvas(std::move(instance).value(), create_offscreen_surface(), 64, 64);
    if (!made && made.error().no_adapter) GTEST_FAIL() << "surfaceless EGL offers no OpenGL ES 3 context";
    ASSERT_TRUE(made) << made.error().text;
    canvas = std::move(made).value();
    if (GetParam() == 1) {
      force_single_sample(*canvas);
    } else if (canvas->gpu.sample_count != GetParam()) {
      // A software renderer draws with one sample; the multisampled path is tested where the
      // driver offers it all the same.
      if (!offers_samples(*canvas, GetParam())) GTEST_SKIP() << "the driver offers no " << GetParam() << "-sample targets";
      force_sample_count(*canvas, GetParam());
    }
  }
  void TearDown() override { canvas.reset(); }

  // A window of w × h pixels (the canvas starts at 64 × 64).
  void resize(uint32_t w, uint32_t h) { ASSERT_TRUE(configure_canvas_surface(*canvas, w, h, "hint")); }

  // screen = page × zoom + origin; no scroll, user zoom 1.
  void look_at(float zoom, Vec2 origin) {
    Viewport& v = canvas->view.viewport;
    v.zoom = zoom;
    v.user_zoom = 1.0f;
    v.origin = origin;
    v.scroll = {};
    update_camera(*canvas);
  }

  Image frame() {
    EXPECT_EQ(render_frame(*canvas, nullptr), FrameResult::Done);
    EXPECT_EQ(take_gl_error(), "");
    const Surface& s = *canvas->gpu.surface;
    return Image{s.width, s.height, read_pixels(s)};
  }

  // The frame once the ink cache holds the view whole: after the view moved, the first frame
  // shows the last picture moved and scaled, the next the ink drawn for the view.
  Image sharp_frame() {
    Image img = frame();
    for (int i = 0; i < 100 && ink_cache_filling(*canvas); ++i) img = frame();
    EXPECT_FALSE(ink_cache_filling(*canvas));
    return img;
  }

  std::unique_ptr<Canvas> canvas;
};

inline std::string sample_name(const ::testing::TestParamInfo<uint32_t>& info) {
  return info.param == 4 ? "Msaa4" : "SingleSample";
}

// A stroke drawn as the rectangle's strip; its points are the four corners.
inline Stroke rect_stroke(uint64_t id, float x0, float y0, float x1, float y1, Rgba color) {
  std::vector<StrokePoint> pts = {{x0, y0, 0, 1}, {x1, y0, 0, 1}, {x1, y1, 0, 1}, {x0, y1, 0, 1}};
  return Stroke::create(id, std::move(pts), rect_strip(x0, y0, x1, y1, color), color);
}

inline Page make_page(uint64_t id, PageSize size, Background background, std::vector<Stroke> strokes = {}) {
  Page p;
  p.id = id;
  p.size = size;
  p.background = background;
  p.strokes = std::move(strokes);
  p.loaded = true;
  p.geometry_dirty = true;
  return p;
}

inline std::array<int, 3> rgb(const Image& img, uint32_t x, uint32_t y) {
  const auto p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

}  // namespace tavrin::gpu::testing
