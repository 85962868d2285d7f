// The GPU half of the canvas built end to end on an offscreen surface: adapter, device, surface
// configuration, targets, pipelines, reconfiguration, suspend and resume, and one drawn page.
#include "gpu/canvas_gpu.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::gpu {
namespace {

class CanvasGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto instance = create_instance(Platform::Surfaceless, nullptr);
    if (!instance) GTEST_FAIL() << "no surfaceless EGL here: " << instance.error();
    view = new_canvas_view(320, 240);
    auto made = create_canvas_gpu(std::move(instance).value(), create_offscreen_surface(), 320, 240, view);
    if (!made && made.error().no_adapter) GTEST_FAIL() << "surfaceless EGL offers no OpenGL ES 3 context";
    ASSERT_TRUE(made) << made.error().text;
    gpu.emplace(std::move(made).value());
  }
  void TearDown() override { gpu.reset(); }

  CanvasView view;
  std::optional<CanvasGpu> gpu;
};

TEST_F(CanvasGpuTest, StartsWithTheConfiguredSurfaceAndTargets) {
  EXPECT_EQ(gpu->adapter.info.backend, "Gl");
  EXPECT_FALSE(gpu->adapter.info.name.empty());
  EXPECT_EQ(gpu->device.label, "Tavrin Device");
  EXPECT_EQ(gpu->device.limits.max_texture_dimension_2d, 8192u);

  const SurfaceConfig& config = gpu->surface_state.config;
  EXPECT_EQ(config.format, TextureFormat::Rgba8Unorm);
  EXPECT_TRUE(config.view_formats.empty());
  EXPECT_EQ(config.present_mode, PresentMode::Fifo);
  EXPECT_EQ(config.alpha_mode, AlphaMode::Opaque);
  EXPECT_EQ(config.width, 320u);
  EXPECT_EQ(config.height, 240u);

  EXPECT_EQ(gpu->stencil_view.label, "Stroke Stencil Buffer");
  EXPECT_EQ(gpu->stencil_view.height, 240u);
  // Mesa's software renderer offers four samples, but there they multiply the raster work: it
  // draws with one and the ink shader smooths the edges. A GPU that offers four uses them and
  // resolves by a blit.
  if (is_software_renderer(gpu->adapter.info.name)) {
    EXPECT_EQ(gpu->sample_count, 1u);
    EXPECT_FALSE(gpu->msaa_view);
    EXPECT_EQ(gpu->stencil_view.sample_count, 1u);
    EXPECT_EQ(gpu->pipelines.pattern.desc.sample_count, 1u);
    EXPECT_EQ(gpu->pipelines.ink_strip.desc.sample_count, 1u);
    EXPECT_TRUE(gpu->pipelines.smooth_edges);
    return;
  }
  ASSERT_EQ(gpu->sample_count, 4u);
  ASSERT_TRUE(gpu->msaa_view);
  EXPECT_EQ(gpu->msaa_view->label, "MSAA Color Target");
  EXPECT_EQ(gpu->msaa_view->sample_count, 4u);
  EXPECT_EQ(gpu->msaa_view->width, 320u);
  EXPECT_EQ(gpu->stencil_view.sample_count, 4u);
  EXPECT_EQ(gpu->pipelines.pattern.desc.sample_count, 4u);
  EXPECT_FALSE(gpu->pipelines.smooth_edges);
}

TEST_F(CanvasGpuTest, ReconfiguresForNewSizesButNotForZero) {
  const CanvasView before = view;
  EXPECT_FALSE(configure_surface(*gpu, view, 0, 600, "hint"));
  EXPECT_EQ(view, before);
  EXPECT_EQ(gpu->surface_state.config.width, 320u);
  EXPECT_EQ(gpu->stencil_view.width, 320u);
  if (gpu->msaa_view) {
    EXPECT_EQ(gpu->msaa_view->width, 320u);
  }

  ASSERT_TRUE(configure_surface(*gpu, view, 640, 480, "hint"));
  EXPECT_EQ(view.surface_width, 640u);
  EXPECT_EQ(gpu->stencil_view.width, 640u);
  EXPECT_EQ(gpu->ink_cache->width, 640u);
  if (gpu->msaa_view) {
    EXPECT_EQ(gpu->msaa_view->width, 640u);
  }
  EXPECT_EQ(gpu->stencil_view.height, 480u);
  EXPECT_EQ(gpu->surface->width, 640u);
  EXPECT_FLOAT_EQ(view.viewport.zoom, (480.0f - 48) / 2970);  // refitted
}

TEST_F(CanvasGpuTest, SuspendKeepsTheSizeAndResumeNeedsTheSameFormat) {
  drop_surface(*gpu);
  EXPECT_FALSE(configure_surface(*gpu, view, 800, 600, "hint"));
  EXPECT_EQ(view.surface_width, 800u);
  EXPECT_EQ(gpu->surface_state.config.width, 800u);
  EXPECT_EQ(gpu->stencil_view.width, 320u);  // the targets wait for a surface
  if (gpu->msaa_view) {
    EXPECT_EQ(gpu->msaa_view->width, 320u);
  }

  ASSERT_TRUE(attach_surface(*gpu, create_offscreen_surface()));
  EXPECT_TRUE(configure_surface(*gpu, view, 800, 600, "hint"));
  EXPECT_EQ(gpu->stencil_view.width, 800u);
  if (gpu->msaa_view) {
    EXPECT_EQ(gpu->msaa_view->width, 800u);
  }

  gpu->surface_state.config.format = TextureFormat::Bgra8Unorm;  // as if the window moved
  drop_surface(*gpu);
  auto again = attach_surface(*gpu, create_offscreen_surface());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "surface format changed");
}

TEST_F(CanvasGpuTest, DrawsTheStartingPageAroundTheClearColour) {
  ASSERT_TRUE(configure_surface(*gpu, view, 640, 480, "hint"));  // grid lines 7 px apart
  write_camera(gpu->pipelines.camera_buffer, camera_uniforms(view));
  AcquiredTexture frame = acquire_texture(*gpu->surface);
  ASSERT_EQ(frame.outcome, AcquireOutcome::Good);
  RenderPass pass = begin_render_pass(canvas_pass_desc(*gpu, frame.view, {0.43662703f, 0.43662703f, 0.4613561f, 1}));
  CanvasPipelines& p = gpu->pipelines;
  set_bind_group(pass, 0, p.camera_bind_group);
  set_pipeline(pass, p.background);
  set_vertex_buffer(pass, p.paper_quad_buffer);
  draw(pass, 0, 6);
  set_pipeline(pass, p.pattern);
  set_vertex_buffer(pass, p.pattern_quad_buffer);
  draw(pass, 0, 6);
  end_render_pass(pass);
  present(*gpu->surface);
  EXPECT_TRUE(take_gl_error().empty());

  const std::vector<uint8_t> px = read_pixels(*gpu->surface);
  const auto at = [&](float x, float y) {
    const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  const Viewport& v = view.viewport;
  EXPECT_EQ(at(2, 2), (std::array<int, 3>{111, 111, 118}));  // beside the page
  // Midway between grid lines, the paper is white.
  EXPECT_EQ(at(v.origin.x + 1025 * v.zoom, v.origin.y + 1475 * v.zoom), (std::array<int, 3>{255, 255, 255}));
  // On a grid line it is darker; the light grid colour is linear 0.88.
  int darkest = 255;
  for (int dx = -2; dx <= 2; ++dx) darkest = std::min(darkest, at(v.origin.x + 1000 * v.zoom + dx, v.origin.y + 1475 * v.zoom)[0]);
  EXPECT_LT(darkest, 250);
  EXPECT_GE(darkest, 240);
}

}  // namespace
}  // namespace tavrin::gpu
