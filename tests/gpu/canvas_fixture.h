// A whole canvas on an offscreen surface of Mesa's surfaceless EGL, with four samples or forced
// to one, and small builders of pages to draw on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl_harness.h"
#include "model/stroke.h"

namespace tavrin::gpu::testing {

// The canvas drawn with one sample: no multisampled target, single-sample stencil and pipelines.
inline void force_single_sample(Canvas& canvas) {
  CanvasGpu& g = canvas.gpu;
  g.sample_count = 1;
  g.msaa_view.reset();
  g.stencil_view = create_stencil_target(g.device, g.surface_state.config.width, g.surface_state.config.height, 1);
  auto pipelines = create_canvas_pipelines(g.device, 1, camera_uniforms(canvas.view));
  ASSERT_TRUE(pipelines) << pipelines.error();
  g.pipelines = std::move(pipelines).value();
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
      GTEST_SKIP() << "the driver offers no " << GetParam() << "-sample targets";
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
