// The canvas pipelines drawing into an offscreen target, read back pixel by pixel, once through
// the 4-sample target resolved by a blit and once straight into the single-sample surface.
#include <gtest/gtest.h>

#include <cmath>

#include "render/background.h"
#include "gpu/gl_harness.h"

namespace tavrin::gpu::testing {
namespace {

constexpr std::array<float, 4> kWhite{1, 1, 1, 1};
constexpr std::array<float, 4> kBlack{0, 0, 0, 1};

class CanvasPipelines : public GlTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    samples = GetParam();
    const auto& offered = gl->adapter.render_sample_counts;
    if (samples > 1 && std::find(offered.begin(), offered.end(), samples) == offered.end()) {
      GTEST_SKIP() << "the driver offers no " << samples << "-sample targets";
    }
  }

  // Builds the pipelines for this sample count with a camera.
  tavrin::gpu::CanvasPipelines make(const CameraUniforms& cam) {
    auto p = create_canvas_pipelines(gl->device, samples, cam);
    EXPECT_TRUE(p) << (p ? "" : p.error());
    return std::move(p).value();
  }

  uint32_t samples = 1;
};

// A pattern quad for a page of w × h drawn over (−20, −20) .. (qw, qh), in black so coverage
// reads directly. Reaching past the page, it shows what the shader does on and beyond the edges.
std::vector<PatternVertex> pattern_quad(uint8_t kind, float w, float h, float qw, float qh) {
  std::vector<PatternVertex> v = pattern_instances(kind, w, h, {0, 0, 0, 1});
  for (PatternVertex& p : v) {
    p.position[0] = p.position[0] > 0 ? qw : -20;
    p.position[1] = p.position[1] > 0 ? qh : -20;
  }
  return v;
}

std::vector<Vertex> paper(float qw, float qh) { return rect_list(-20, -20, qw, qh, kWhite); }

// Paper then pattern, as the frame draws a page.
Image draw_page(tavrin::gpu::CanvasPipelines& c, Target& t, const std::vector<Vertex>& paper,
                const std::vector<PatternVertex>& pattern) {
  Buffer paper_buf = vertex_buffer(paper);
  Buffer pattern_buf = vertex_buffer(pattern);
  RenderPass pass = begin(t);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.background);
  set_vertex_buffer(pass, paper_buf);
  draw(pass, 0, static_cast<uint32_t>(paper.size()));
  set_pipeline(pass, c.pattern);
  set_vertex_buffer(pass, pattern_buf);
  draw(pass, 0, static_cast<uint32_t>(pattern.size()));
  end_render_pass(pass);
  return read(t);
}

TEST_P(CanvasPipelines, PaperIsConvertedFromLinearAndTheClearColourIsNot) {
  Target t = make_target(*gl, 40, 40, samples);
  auto c = make(camera(40, 40, 1.0f));
  const Rgba cream{0.965f, 0.913f, 0.791f, 1};
  std::vector<Vertex> quads = rect_list(0, 0, 20, 20, kWhite);
  for (const Vertex& v : rect_list(20, 0, 40, 20, cream)) quads.push_back(v);
  for (const Vertex& v : rect_list(0, 20, 20, 40, {0.5f, 0.5f, 0.5f, 1})) quads.push_back(v);
  Buffer buf = vertex_buffer(quads);

  RenderPass pass = begin(t, {0.43662703f, 0.43662703f, 0.4613561f, 1});
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.background);
  set_vertex_buffer(pass, buf);
  draw(pass, 0, static_cast<uint32_t>(quads.size()));
  end_render_pass(pass);
  const Image img = read(t);

  EXPECT_EQ(img.at(5, 5), (std::array<int, 4>{255, 255, 255, 255}));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(img.at(30, 5)[i], linear_to_srgb(cream[i]) * 255, 1.0) << i;
  EXPECT_NEAR(img.red(5, 30), 187.5, 1.0);                           // linear 0.5
  EXPECT_EQ(img.at(30, 30), (std::array<int, 4>{111, 111, 118, 255}));  // written as it is
}

TEST_P(CanvasPipelines, GridHasNoLineOnThePageEdges) {
  Target t = make_target(*gl, 64, 64, samples);
  // 0.4 px per unit: 50 units = 20 px; pixel i's centre is page 2.5 i.
  auto c = make(camera(64, 64, 0.4f, {0.5f, 0.5f}));
  const Image img =
      draw_page(c, t, paper(160, 160), pattern_quad(1, 100, 100, 160, 160));
  EXPECT_EQ(img.red(20, 30), 0);    // vertical line at x 50
  EXPECT_EQ(img.red(30, 20), 0);    // horizontal line at y 50
  EXPECT_EQ(img.red(19, 30), 255);  // a pixel off the line
  EXPECT_EQ(img.red(0, 30), 255);   // no line on the left edge
  EXPECT_EQ(img.red(30, 0), 255);   // nor on the top edge
  EXPECT_EQ(img.red(40, 30), 255);  // nor on the right edge (x = width)
  EXPECT_EQ(img.red(30, 40), 255);  // nor on the bottom edge
  EXPECT_EQ(img.red(60, 30), 255);  // nor beyond it
}

TEST_P(CanvasPipelines, GridFadesBetweenThreeAndSixPixels) {
  struct Case {
    float zoom;  // spacing 50 units = 50 × zoom px
    double line;
  } cases[] = {{0.05f, 255}, {0.09f, 127.5}, {0.15f, 0}};
  for (const Case& k : cases) {
    Target t = make_target(*gl, 32, 32, samples);
    // Page x 50 lands on the centre of pixel 10.
    auto c = make(camera(32, 32, k.zoom, {10.5f - 50 * k.zoom, 10.5f - 50 * k.zoom}));
    const Image img = draw_page(c, t, paper(100, 100), pattern_quad(1, 100, 100, 100, 100));
    const uint32_t row = k.zoom < 0.1f ? 12 : 13;  // clear of the horizontal lines
    EXPECT_NEAR(img.red(10, row), k.line, 1.5) << "zoom " << k.zoom;
  }
}

TEST_P(CanvasPipelines, LinedPaperKeepsItsMargins) {
  Target t = make_target(*gl, 40, 128, samples);
  auto c = make(camera(40, 128, 0.2f, {0.5f, 0.5f}));  // pixel row r is page y 5 r
  const Image img = draw_page(c, t, paper(200, 620), pattern_quad(2, 200, 600, 200, 620));
  EXPECT_EQ(img.red(10, 30), 0);     // first line at the top margin, y 150
  EXPECT_EQ(img.red(10, 45), 0);     // spacing 75
  EXPECT_EQ(img.red(10, 90), 0);     // last line, y 450 = height − margin
  EXPECT_EQ(img.red(10, 31), 255);
  EXPECT_EQ(img.red(10, 15), 255);   // none above the margin (y 75)
  EXPECT_EQ(img.red(10, 105), 255);  // none below it (y 525)
}

TEST_P(CanvasPipelines, DotsAreAtLeastOnePointTwoPixelsAcross) {
  Target t = make_target(*gl, 48, 48, samples);
  auto c = make(camera(48, 48, 0.2f, {0.5f, 0.5f}));  // pixel i is page 5 i; a 4-unit dot is 0.8 px
  const Image img = draw_page(c, t, paper(240, 240), pattern_quad(3, 200, 200, 240, 240));
  EXPECT_EQ(img.red(10, 10), 0);              // the dot at (50, 50)
  EXPECT_NEAR(img.red(11, 10), 229.5, 1.5);   // radius 0.6 px: a tenth covered one pixel away
  EXPECT_EQ(img.red(12, 10), 255);
  EXPECT_EQ(img.red(0, 0), 255);              // no dot on the page corner
  EXPECT_EQ(img.red(40, 40), 255);            // nor on the far corner
  EXPECT_EQ(img.red(20, 10), 0);              // (100, 50)
}

TEST_P(CanvasPipelines, InkIsLiftedOnDarkPaperOnly) {
  struct Ink {
    std::array<float, 4> color;
    std::array<int, 3> lifted, plain;
  } inks[] = {
      {{0, 0, 0, 1}, {255, 255, 255}, {0, 0, 0}},
      {{0.2f, 0.2f, 0.2f, 1}, {204, 204, 204}, {51, 51, 51}},
      {{1, 0, 0, 1}, {255, 0, 0}, {255, 0, 0}},
      {{0, 0, 0.5f, 1}, {128, 128, 255}, {0, 0, 128}},
      {{2, -1, 0.5f, 1}, {255, 0, 128}, {255, 0, 128}},  // clamped before output
  };
  for (const bool lift : {true, false}) {
    Target t = make_target(*gl, 50, 10, samples);
    auto c = make(camera(50, 10, 1.0f, {}, lift));
    std::vector<Vertex> strips;
    for (size_t i = 0; i < std::size(inks); ++i) {
      for (const Vertex& v : rect_strip(10.0f * i, 0, 10.0f * i + 10, 10, inks[i].color)) strips.push_back(v);
    }
    Buffer buf = ink_vertex_buffer(strips);
    RenderPass pass = begin(t, kBlack);
    set_bind_group(pass, 0, c.camera_bind_group);
    set_pipeline(pass, c.ink_strip);
    set_vertex_buffer(pass, buf);
    for (uint32_t i = 0; i < std::size(inks); ++i) {
      set_stencil_reference(pass, i + 1);
      draw(pass, 4 * i, 4 * i + 4);
    }
    end_render_pass(pass);
    const Image img = read(t);
    for (uint32_t i = 0; i < std::size(inks); ++i) {
      const auto px = img.at(10 * i + 5, 5);
      const auto& want = lift ? inks[i].lifted : inks[i].plain;
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], want[ch], 1) << "ink " << i << " lift " << lift;
    }
  }
}

TEST_P(CanvasPipelines, SelfOverlappingStripCoversEachPixelOnce) {
  Target t = make_target(*gl, 20, 20, samples);
  auto c = make(camera(20, 20, 1.0f));
  // The same rectangle twice in one strip: every pixel lies under several of its triangles.
  std::vector<Vertex> strip = rect_strip(0, 0, 20, 20, {0, 0, 0, 0.5f});
  strip.insert(strip.end(), strip.begin(), strip.end());
  Buffer buf = ink_vertex_buffer(strip);

  RenderPass pass = begin(t, kWhite);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.ink_strip);
  set_vertex_buffer(pass, buf);
  set_stencil_reference(pass, 1);
  draw(pass, 0, 8);
  end_render_pass(pass);
  EXPECT_NEAR(read(t).red(10, 10), 127.5, 1.0);  // one blend of alpha 0.5, not several

  // The next stroke (next reference) blends over the first; after a stencil reset the same
  // reference draws again.
  pass = begin(t, kWhite);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.ink_strip);
  set_vertex_buffer(pass, buf);
  set_stencil_reference(pass, 1);
  draw(pass, 0, 8);
  set_stencil_reference(pass, 2);
  draw(pass, 0, 8);
  end_render_pass(pass);
  EXPECT_NEAR(read(t).red(10, 10), 63.75, 1.0);

  pass = begin(t, kWhite);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.ink_strip);
  set_vertex_buffer(pass, buf);
  set_stencil_reference(pass, 1);
  draw(pass, 0, 8);
  set_pipeline(pass, c.stencil_reset);
  draw(pass, 0, 3);
  EXPECT_TRUE(take_gl_error().empty());
  set_pipeline(pass, c.ink_strip);  // the vertex buffer stays bound across pipelines
  set_stencil_reference(pass, 1);
  draw(pass, 0, 8);
  end_render_pass(pass);
  const Image img = read(t);
  EXPECT_NEAR(img.red(10, 10), 63.75, 1.0);
  EXPECT_NEAR(img.red(0, 19), 63.75, 1.0);  // the reset triangle covered the whole target
}

TEST_P(CanvasPipelines, StencilResetWritesNoColour) {
  Target t = make_target(*gl, 8, 8, samples);
  auto c = make(camera(8, 8, 1.0f));
  RenderPass pass = begin(t, {0.2f, 0.4f, 0.6f, 1});
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.stencil_reset);
  draw(pass, 0, 3);
  end_render_pass(pass);
  EXPECT_EQ(read(t).at(4, 4), (std::array<int, 4>{51, 102, 153, 255}));
}

TEST_P(CanvasPipelines, EdgesAreSmoothOnlyWithFourSamples) {
  Target t = make_target(*gl, 32, 32, samples);
  EXPECT_EQ(t.msaa.has_value(), samples > 1);  // one sample: the pass draws into the surface
  auto c = make(camera(32, 32, 1.0f));
  const std::vector<Vertex> tri = {Vertex{{0, 0}, kBlack}, Vertex{{32, 0}, kBlack}, Vertex{{0, 32}, kBlack}};
  Buffer buf = vertex_buffer(tri);
  RenderPass pass = begin(t, kWhite);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.background);
  set_vertex_buffer(pass, buf);
  draw(pass, 0, 3);
  end_render_pass(pass);
  const Image img = read(t);
  int between = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) between += img.red(x, y) != 0 && img.red(x, y) != 255;
  }
  EXPECT_EQ(img.red(3, 3), 0);
  EXPECT_EQ(img.red(28, 28), 255);
  if (samples == 4) {
    EXPECT_GE(between, 16);  // the diagonal is resolved from partly covered pixels
  } else {
    EXPECT_EQ(between, 0);
  }
}

TEST_P(CanvasPipelines, PicturesAreSampledUnchanged) {
  Target t = make_target(*gl, 2, 2, samples);
  auto c = make(camera(2, 2, 1.0f));
  // Rows top to bottom: red, green / blue, translucent white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  const MipLevel level{2, 2, rgba};
  auto tex = create_rgba8_texture("Test Picture", std::span(&level, 1), gl->device.limits.max_texture_dimension_2d);
  ASSERT_TRUE(tex);
  const BindGroup group = texture_bind_group("Test Picture Bind Group", *tex, c.image_sampler);
  const std::vector<ImageVertex> quad = {{{0, 0}, {0, 0}}, {{2, 0}, {1, 0}}, {{0, 2}, {0, 1}},
                                         {{0, 2}, {0, 1}}, {{2, 0}, {1, 0}}, {{2, 2}, {1, 1}}};
  Buffer buf = vertex_buffer(quad);
  RenderPass pass = begin(t, kBlack);
  set_bind_group(pass, 0, c.camera_bind_group);
  set_pipeline(pass, c.image);
  set_bind_group(pass, 1, group);
  set_vertex_buffer(pass, buf);
  draw(pass, 0, 6);
  end_render_pass(pass);
  const Image img = read(t);
  EXPECT_EQ(img.at(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(img.at(1, 0), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(img.at(0, 1), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_NEAR(img.red(1, 1), 128, 1);  // alpha-blended over black
}

TEST_P(CanvasPipelines, FixedObjectsHoldTheStartingPage) {
  auto c = make(camera(100, 100, 1.0f));
  EXPECT_EQ(c.camera_buffer.size, 32u);
  EXPECT_EQ(c.paper_quad_buffer.size, 144u);
  EXPECT_EQ(c.pattern_quad_buffer.size, 336u);
  EXPECT_EQ(c.live_stroke_buffer.size, ink_buffer_bytes(4096));
  ASSERT_EQ(c.pattern_vertices.size(), 6u);
  EXPECT_EQ(c.pattern_vertices[0].color, (std::array<float, 4>{0.88f, 0.88f, 0.88f, 1}));
  EXPECT_EQ(c.pattern_vertices[5].position, (std::array<float, 2>{2100, 2970}));
  for (const Pipeline* p : {&c.ink_strip, &c.stencil_reset, &c.background, &c.pattern, &c.image}) {
    EXPECT_EQ(p->desc.sample_count, samples) << p->desc.label;
  }
  EXPECT_EQ(c.ink_strip.desc.label, "Ink Strip Render Pipeline");
  EXPECT_EQ(c.ink_strip.desc.topology, Topology::TriangleStrip);
  EXPECT_EQ(c.ink_strip.desc.stencil.compare, CompareFunction::NotEqual);
  EXPECT_EQ(c.ink_strip.desc.stencil.pass_op, StencilOperation::Replace);
  EXPECT_FALSE(c.stencil_reset.desc.write_colour);
  EXPECT_FALSE(c.stencil_reset.desc.vertex_buffer);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, CanvasPipelines, ::testing::Values(4u, 1u),
                         [](const auto& info) { return info.param == 4 ? "Msaa4" : "SingleSample"; });

}  // namespace
}  // namespace tavrin::gpu::testing
