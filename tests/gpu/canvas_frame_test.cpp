// Whole frames of the canvas read back pixel by pixel: pages synced through the page resources
// and drawn by render_frame, with four samples resolved into the surface and with one sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/background.h"
#include "editing/finish_stroke.h"
#include "model/page_strokes.h"
#include "model/undo.h"
#include "gpu/canvas_fixture.h"
#include "support/model_fakes.h"

namespace tavrin::gpu::testing {
namespace {

constexpr Rgba kInk{0, 0, 0, 1};
constexpr std::array<int, 3> kWhitePx{255, 255, 255};
constexpr std::array<int, 3> kLightClearPx{111, 111, 118};

class CanvasFrame : public CanvasTest {};

TEST_P(CanvasFrame, GridLeavesThePageEdgesClearAndFadesWhenDense) {
  Page page = make_page(1, {100, 100}, Background::Grid5mm);
  canvas->pattern_colour = 2;  // strong, to read lines plainly
  update_paper_pattern(*canvas);
  canvas->sync_renderer_page(page);
  ASSERT_EQ(canvas->pattern_vertex_count, 6u);

  // Page x 50 lands on the centre of pixel 20 and the page ends at pixel 41. A line on an edge
  // would cover half of the pixel beside it.
  look_at(0.41f, {0, 0});
  Image img = frame();
  EXPECT_LT(img.red(20, 30), 160);        // the line at x 50
  EXPECT_LT(img.red(30, 20), 160);        // and at y 50
  EXPECT_EQ(rgb(img, 10, 30), kWhitePx);  // paper between lines
  EXPECT_EQ(rgb(img, 0, 30), kWhitePx);   // no line on the left edge
  EXPECT_EQ(rgb(img, 30, 0), kWhitePx);   // nor on the top edge
  EXPECT_EQ(rgb(img, 40, 30), kWhitePx);  // nor on the right edge
  EXPECT_EQ(rgb(img, 30, 40), kWhitePx);  // nor on the bottom edge
  EXPECT_EQ(rgb(img, 50, 30), kLightClearPx);  // beside the page

  // 2.5 px apart the grid is gone; the same line at 7.5 px is drawn.
  look_at(0.05f, {10.5f - 2.5f, 10.5f - 2.5f});
  img = sharp_frame();
  EXPECT_EQ(rgb(img, 10, 12), kWhitePx);
  look_at(0.15f, {10.5f - 7.5f, 10.5f - 7.5f});
  img = sharp_frame();
  EXPECT_LT(img.red(10, 13), 160);
}

TEST_P(CanvasFrame, LinedPaperKeepsItsMargins) {
  resize(40, 128);
  Page page = make_page(1, {200, 600}, Background::Lined);
  canvas->pattern_colour = 2;
  update_paper_pattern(*canvas);
  canvas->sync_renderer_page(page);
  look_at(0.2f, {0.5f, 0.5f});  // pixel row r is page y 5 r
  const Image img = frame();
  EXPECT_LT(img.red(10, 30), 160);         // the first line at the top margin, y 150
  EXPECT_LT(img.red(10, 45), 160);         // 75 further down
  EXPECT_LT(img.red(10, 90), 160);         // the last, y 450 = height − margin
  EXPECT_EQ(rgb(img, 10, 15), kWhitePx);   // none above the margin
  EXPECT_EQ(rgb(img, 10, 105), kWhitePx);  // nor below it
  EXPECT_EQ(rgb(img, 10, 119), kWhitePx);  // the page's foot
}

TEST_P(CanvasFrame, DarkInkIsLiftedOnDarkPaper) {
  Page page = make_page(1, {64, 64}, Background::Blank,
                        {rect_stroke(1, 0, 0, 20, 20, {0, 0, 0, 1}), rect_stroke(2, 20, 0, 40, 20, {1, 0, 0, 1}),
                         rect_stroke(3, 40, 0, 60, 20, {0, 0, 0.5f, 1})});
  canvas->sync_renderer_page(page);
  set_paper_colour(*canvas, 4, true);
  look_at(1.0f, {0, 0});
  Image img = frame();
  EXPECT_EQ(rgb(img, 10, 10), kWhitePx);                           // black becomes white
  EXPECT_EQ(rgb(img, 30, 10), (std::array<int, 3>{255, 0, 0}));    // red stays red
  const auto blue = rgb(img, 50, 10);                               // dark blue turns light blue
  EXPECT_NEAR(blue[0], 128, 1);
  EXPECT_EQ(blue[2], 255);
  EXPECT_EQ(rgb(img, 10, 40), (std::array<int, 3>{0, 0, 0}));      // black paper

  set_paper_colour(*canvas, 4, false);  // same paper, no lift
  img = frame();
  EXPECT_EQ(rgb(img, 10, 10), (std::array<int, 3>{0, 0, 0}));
}

TEST_P(CanvasFrame, ATranslucentStrokeCoversEachPixelOnce) {
  Stroke self = rect_stroke(1, 0, 0, 40, 40, {0, 0, 0, 0.5f});
  self.vertices.insert(self.vertices.end(), self.vertices.begin(), self.vertices.end());  // overlaps itself
  Stroke other = rect_stroke(2, 20, 20, 60, 60, {0, 0, 0, 0.5f});
  Page page = make_page(1, {64, 64}, Background::Blank, {self, other});
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image img = frame();
  EXPECT_NEAR(img.red(10, 10), 127.5, 1.0);  // one blend, however often the strip covers it
  EXPECT_NEAR(img.red(30, 10), 127.5, 1.0);
  EXPECT_NEAR(img.red(30, 30), 63.75, 1.0);  // two strokes: two blends
  EXPECT_NEAR(img.red(50, 50), 127.5, 1.0);
}

TEST_P(CanvasFrame, ThreeHundredStrokesAllDrawAcrossTheStencilReset) {
  resize(200, 160);
  // 300 cells of 10 × 10 px, one stroke each. The 256th stroke (red) also covers the first
  // stroke's cell, where the stencil still holds reference 1 unless it was reset.
  std::vector<Stroke> strokes;
  for (uint32_t i = 0; i < 300; ++i) {
    const float x = 10.0f * (i % 20), y = 10.0f * (i / 20);
    Stroke s = rect_stroke(i + 1, x, y, x + 10, y + 10, i == 255 ? Rgba{1, 0, 0, 1} : kInk);
    if (i == 255) append_strip_piece(s.vertices, rect_strip(0, 0, 10, 10, {1, 0, 0, 1}));
    strokes.push_back(std::move(s));
  }
  Page page = make_page(1, {200, 150}, Background::Blank, std::move(strokes));
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image img = frame();

  int resets = 0;
  for (const DrawCommand& c : canvas->draw_commands) resets += c.op == DrawOp::StencilReset;
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(rgb(img, 5, 5), (std::array<int, 3>{255, 0, 0}));  // the 256th stroke over the first
  for (uint32_t i = 1; i < 300; ++i) {
    const auto px = rgb(img, 10 * (i % 20) + 5, 10 * (i / 20) + 5);
    ASSERT_EQ(px, (i == 255 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 0})) << "stroke " << i + 1;
  }
}

TEST_P(CanvasFrame, NeighboursFirstThenTheCurrentPageThenTheLiveStroke) {
  resize(120, 120);
  Page above = make_page(7, {100, 100}, Background::Blank, {rect_stroke(1, 20, 20, 80, 80, kInk)});
  rebuild_geometry_cache(above);
  Page current = make_page(8, {100, 100}, Background::Blank, {rect_stroke(2, 0, 40, 100, 60, {0, 0, 1, 1})});
  canvas->sync_renderer_page(current);
  look_at(0.5f, {10, 60});  // the current page spans pixels 60 .. 110, the one above 10 .. 60
  const std::vector<std::pair<Vec2, const Page*>> neighbours = {{Vec2{0, -100}, &above}};
  prepare_neighbour_pages(*canvas, neighbours);

  canvas->live.live_colour = {1, 0, 0, 1};
  canvas->live.live_width_mm = 2.0f;
  begin_live_stroke(*canvas, 50, 10, 1.0f, 0.0);
  for (int i = 1; i <= 40; ++i) extend_live_stroke(*canvas, 50, 10 + 2.0f * i, 1.0f, 0.02 * i);
  ASSERT_GT(canvas->live.live_vertex_count, 0u);

  const Image img = frame();
  EXPECT_EQ(rgb(img, 30, 35), (std::array<int, 3>{0, 0, 0}));  // the neighbour's stroke
  EXPECT_EQ(rgb(img, 30, 65), kWhitePx);                       // the current page's paper
  EXPECT_EQ(rgb(img, 30, 85), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(img, 35, 85), (std::array<int, 3>{255, 0, 0}));  // the live stroke on top
  EXPECT_EQ(rgb(img, 5, 5), kLightClearPx);
}

TEST_P(CanvasFrame, PicturesLieBetweenPaperAndInk) {
  Page page = make_page(1, {64, 64}, Background::Blank,
                        {stroke_from_points(1, "pic.png", {Vec2{0, 0}, Vec2{32, 0}, Vec2{32, 32}, Vec2{0, 32}}),
                         rect_stroke(2, 8, 8, 16, 16, kInk),
                         stroke_from_points(3, "missing.png", {Vec2{32, 32}, Vec2{64, 32}, Vec2{64, 64}, Vec2{32, 64}})});
  page.pdf_background = PdfBackground{"doc.pdf", 0, 32, 32};  // fits as 64 × 64 behind everything
  canvas->sync_renderer_page(page);
  ImageLayer& layer = canvas->image_layer;
  ASSERT_EQ(layer.lists.layers[0].size(), 3u);
  EXPECT_TRUE(layer.lists.pictures_changed);

  const std::vector<uint8_t> green = {0, 255, 0, 255};
  const MipLevel level{1, 1, green};
  auto picture = image_bind_group(std::span(&level, 1), canvas->gpu.pipelines.image_sampler, 8192);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->bytes, 4u);
  layer.textures.emplace("pic.png", std::move(picture).value());
  layer.textures.emplace("doc.pdf#0", placeholder_texture(canvas->gpu.pipelines.image_sampler));
  layer.lists.hires_pdf = true;  // no rendition at 5120 yet: the plain key's texture is shown
  layer.lists.hires_pdf_size = 5120;
  look_at(1.0f, {0, 0});

  Image img = frame();  // the stream is not rebuilt yet: no pictures
  EXPECT_EQ(rgb(img, 20, 20), kWhitePx);

  rebuild_picture_buffer(layer);
  EXPECT_FALSE(layer.lists.pictures_changed);
  img = frame();
  EXPECT_EQ(rgb(img, 20, 20), (std::array<int, 3>{0, 255, 0}));   // the picture over the PDF page
  EXPECT_EQ(rgb(img, 12, 12), (std::array<int, 3>{0, 0, 0}));     // ink over the picture
  EXPECT_EQ(rgb(img, 48, 48), (std::array<int, 3>{200, 200, 200}));  // no texture: the PDF page shows
}

TEST_P(CanvasFrame, SurfaceOutcomesAndTheInterfacePass) {
  struct FakeUi : UiRenderer {
    std::vector<std::string> calls;
    bool primitives = false;
    void apply_texture_updates() override { calls.push_back("updates"); }
    void apply_texture_frees() override { calls.push_back("frees"); }
    void prepare() override { calls.push_back("prepare"); }
    bool has_primitives() const override { return primitives; }
    uint64_t picture() const override { return 1; }
    void draw(const SurfaceView& target, const std::optional<PixelRect>&) override {
      calls.push_back("draw");
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, 4, 4);  // the bottom-left corner
      glClearColor(1, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  } ui;
  Page page = make_page(1, {64, 64}, Background::Blank);
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});

  EXPECT_EQ(render_frame(*canvas, &ui), FrameResult::Done);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"updates", "prepare", "frees"}));  // nothing to draw
  ui.calls.clear();
  ui.primitives = true;
  EXPECT_EQ(render_frame(*canvas, &ui), FrameResult::Done);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"updates", "prepare", "draw", "frees"}));
  const Surface& s = *canvas->gpu.surface;
  const Image img{s.width, s.height, read_pixels(s)};
  EXPECT_EQ(rgb(img, 1, 62), (std::array<int, 3>{255, 0, 255}));  // the interface over the canvas
  EXPECT_EQ(rgb(img, 10, 10), kWhitePx);

  // The surface went out of date (a resize): reconfigure, then the next frame has the new size.
  canvas->gpu.surface->configured = false;
  EXPECT_EQ(render_frame(*canvas, nullptr), FrameResult::Reconfigure);
  resize(80, 50);
  canvas->sync_renderer_page(page);
  EXPECT_EQ(render_frame(*canvas, nullptr), FrameResult::Done);
  EXPECT_EQ(canvas->gpu.surface->width, 80u);

  // Suspended: nothing drawn, the toolkit's textures still freed.
  drop_surface(canvas->gpu);
  ui.calls.clear();
  EXPECT_EQ(render_frame(*canvas, &ui), FrameResult::Done);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"updates", "frees"}));
}

TEST_P(CanvasFrame, AStrokeGoesFromTheLiveBufferToThePageWhenThePenLifts) {
  Document doc = Document::create();
  doc.current_page().background = Background::Blank;
  NotebookManifest manifest;
  MathAssistState math;
  test::FakeAutosave autosave;
  ModelServices services{*canvas, autosave};
  canvas->sync_renderer_page(doc.current_page());
  look_at(0.05f, {0, 0});  // the A4 page is 105 px wide; 20 units are one pixel

  canvas->live.live_colour = {1, 0, 0, 1};
  canvas->live.spline_style = outline_params(40.0f);  // a wide marker, 2 px at this zoom
  begin_live_stroke(*canvas, 200, 600, 1.0f, 0.0);
  for (int i = 1; i <= 60; ++i) extend_live_stroke(*canvas, 200 + 10.0f * i, 600, 1.0f, 0.01 * i);
  Image img = frame();
  EXPECT_EQ(rgb(img, 20, 30), (std::array<int, 3>{255, 0, 0}));  // drawn from the live buffer
  EXPECT_TRUE(canvas->stroke_meshes.meshes.empty());

  const EditOutcome outcome = finish_stroke(canvas->live, doc, manifest, StrokeSettings{}, math, services, std::nullopt, {});
  ASSERT_EQ(doc.current_page().strokes.size(), 1u);
  EXPECT_EQ(canvas->live.live_vertex_count, 0u);
  ASSERT_EQ(canvas->stroke_meshes.used, 1u);  // synced by finishing the stroke
  img = frame();
  EXPECT_EQ(rgb(img, 20, 30), (std::array<int, 3>{255, 0, 0}));  // now from the page's buffer
  EXPECT_TRUE(outcome.redraw);
}

TEST_P(CanvasFrame, ABufferThatGetsAReleasedBuffersNameIsDrawnWithItsOwnContents) {
  Page red = make_page(1, {64, 64}, Background::Blank, {rect_stroke(1, 0, 0, 64, 64, {1, 0, 0, 1})});
  canvas->sync_renderer_page(red);
  look_at(1.0f, {0, 0});
  EXPECT_EQ(rgb(frame(), 10, 10), (std::array<int, 3>{255, 0, 0}));

  // The page's buffer goes and a new one is made. GL may give the new buffer the released
  // buffer's name (Mesa happens not to), which leaves the ink pipeline's attributes looking as
  // if they already read it; stand in for that by giving the pipeline the new name.
  canvas->stroke_meshes.meshes.clear();
  Page blue = make_page(1, {64, 64}, Background::Blank, {rect_stroke(1, 0, 0, 64, 64, {0, 0, 1, 1})});
  canvas->sync_renderer_page(blue);
  canvas->gpu.pipelines.ink_strip.pointed_buffer = canvas->stroke_meshes.meshes[0].buffer.name.get();
  EXPECT_EQ(rgb(frame(), 10, 10), (std::array<int, 3>{0, 0, 255}));
}

// Pages read from their files arrive with a clean geometry cache: the canvas must still tell that
// its buffers hold another page, and draw each page's own ink once it is synced.
TEST_P(CanvasFrame, APageTurnToALoadedPageIsDrawnWithThatPagesInk) {
  Page first = make_page(1, {64, 64}, Background::Blank, {rect_stroke(1, 0, 0, 64, 64, {1, 0, 0, 1})});
  Page second = make_page(2, {64, 64}, Background::Blank, {rect_stroke(2, 0, 0, 64, 64, {0, 0, 1, 1})});
  Page same_id_other_ink = make_page(1, {64, 64}, Background::Blank,
                                     {rect_stroke(7, 0, 0, 32, 64, {0, 1, 0, 1}), rect_stroke(8, 32, 0, 64, 64, {0, 1, 0, 1})});
  for (Page* p : {&first, &second, &same_id_other_ink}) rebuild_geometry_cache(*p);

  canvas->sync_renderer_page(first);
  look_at(1.0f, {0, 0});
  EXPECT_TRUE(canvas_shows(*canvas, first));
  EXPECT_EQ(rgb(frame(), 10, 10), (std::array<int, 3>{255, 0, 0}));

  // Turning to the second page: clean cache, yet not what the canvas holds.
  ASSERT_FALSE(second.geometry_dirty);
  EXPECT_FALSE(canvas_shows(*canvas, second));
  canvas->sync_renderer_page(second);
  EXPECT_TRUE(canvas_shows(*canvas, second));
  EXPECT_FALSE(canvas_shows(*canvas, first));
  EXPECT_EQ(rgb(frame(), 10, 10), (std::array<int, 3>{0, 0, 255}));

  // A page of the same id read again from disk with other strokes is not taken for the old one.
  canvas->sync_renderer_page(first);
  EXPECT_FALSE(canvas_shows(*canvas, same_id_other_ink));
  canvas->sync_renderer_page(same_id_other_ink);
  EXPECT_EQ(rgb(frame(), 10, 10), (std::array<int, 3>{0, 255, 0}));

  // An edit of the shown page makes it stale until it is synced again.
  same_id_other_ink.geometry_dirty = true;
  EXPECT_FALSE(canvas_shows(*canvas, same_id_other_ink));
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, CanvasFrame, ::testing::Values(4u, 1u), sample_name);

// The finished ink goes into the ink cache once; frames that change only the live stroke copy
// it and draw the stroke over it, and pixels away from the stroke stay the cache's exactly.
TEST_P(CanvasFrame, TheInkIsDrawnOnceWhileOnlyTheLiveStrokeChanges) {
  resize(120, 120);
  Page page = make_page(1, {100, 100}, Background::Grid5mm, {rect_stroke(1, 0, 40, 100, 60, {0, 0, 1, 0.5f})});
  canvas->pattern_colour = 2;
  canvas->sync_renderer_page(page);
  look_at(1.0f, {10, 10});
  const Image still = frame();
  const uint64_t draws = canvas->gpu.ink_cache->draws;
  EXPECT_EQ(frame().rgba, still.rgba);

  canvas->live.live_colour = {1, 0, 0, 1};
  canvas->live.live_width_mm = 2.0f;
  begin_live_stroke(*canvas, 80, 5, 1.0f, 0.0);
  for (int i = 1; i <= 40; ++i) {
    extend_live_stroke(*canvas, 80, 5 + 2.0f * i, 1.0f, 0.02 * i);
    if (i % 10 == 0) (void)frame();
  }
  const Image live = frame();
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws);
  EXPECT_EQ(rgb(live, 90, 30), (std::array<int, 3>{255, 0, 0}));
  for (uint32_t y = 0; y < 120; ++y) {
    for (uint32_t x = 0; x < 60; ++x) ASSERT_EQ(live.at(x, y), still.at(x, y)) << x << ", " << y;
  }

  look_at(0.5f, {10, 10});  // a new view draws the ink again, once the moved picture is shown
  (void)frame();
  draw_owed_ink(*canvas);
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  canvas->live.live_vertex_count = 0;
  look_at(1.0f, {10, 10});
  EXPECT_EQ(frame().rgba, still.rgba);
}

// Paints the surface's pixels x0..x1 × y0..y1 (rows from the top, as read back) green: pixels a
// frame leaves alone stay green.
void smudge(const Surface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer.get());
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, static_cast<GLint>(s.height) - y1, x1 - x0, y1 - y0);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// On a surface that keeps its pixels, a frame in which one piece of the interface changed (the
// editor of a text box taking a key) draws the rectangles that piece covers now and covered
// before and nothing else; what the window then shows is what a whole frame shows. A piece that
// came draws the whole window.
TEST_P(CanvasFrame, AFrameOfOneChangedInterfacePieceDrawsItsRectanglesAndShowsTheWholeFrame) {
  struct PiecesUi : UiRenderer {
    std::vector<UiPart> pieces;  // their numbers give their colours
    void apply_texture_updates() override {}
    void apply_texture_frees() override {}
    void prepare() override {}
    bool has_primitives() const override { return true; }
    uint64_t picture() const override {
      uint64_t h = 7;
      for (const UiPart& p : pieces) h = h * 31 + p.picture * 1009 + static_cast<uint64_t>(p.rect[0] * 7 + p.rect[1]);
      return h;
    }
    std::vector<UiPart> parts() const override { return pieces; }
    void draw(const SurfaceView& target, const std::optional<PixelRect>& clip) override {
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glEnable(GL_SCISSOR_TEST);
      for (const UiPart& p : pieces) {
        PixelRect r = p.rect;
        if (clip) {
          const int32_t x0 = std::max(r[0], (*clip)[0]), y0 = std::max(r[1], (*clip)[1]);
          const int32_t x1 = std::min(r[0] + r[2], (*clip)[0] + (*clip)[2]);
          const int32_t y1 = std::min(r[1] + r[3], (*clip)[1] + (*clip)[3]);
          r = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
        }
        glScissor(r[0], r[1], r[2], r[3]);
        glClearColor(0.1f * static_cast<float>(p.picture % 10), 0.2f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  } ui;
  ui.pieces = {{1, {0, 0, 120, 16}}, {2, {60, 60, 30, 20}}};
  resize(120, 120);
  Page page = make_page(1, {100, 100}, Background::Grid5mm, {rect_stroke(1, 0, 40, 100, 60, {0, 0, 1, 0.5f})});
  canvas->pattern_colour = 2;
  canvas->sync_renderer_page(page);
  look_at(1.0f, {10, 10});
  const auto draw = [&] {
    EXPECT_EQ(render_frame(*canvas, &ui), FrameResult::Done);
    EXPECT_EQ(take_gl_error(), "");
    const Surface& s = *canvas->gpu.surface;
    return Image{s.width, s.height, read_pixels(s)};
  };
  const auto whole = [&] {
    canvas->gpu.shown = ShownFrame{};
    return draw();
  };
  (void)draw();
  const bool parts = GetParam() == 1;  // the offscreen surface keeps its pixels
  const Surface& surface = *canvas->gpu.surface;

  // The editor grew to the left and changed what it shows; the page under where it was shows again.
  for (const PixelRect& box : {PixelRect{50, 60, 40, 20}, PixelRect{60, 60, 30, 20}, PixelRect{60, 50, 30, 30}}) {
    smudge(surface, 0, 0, 10, 10);  // far from the editor
    smudge(surface, 62, 45, 80, 58);  // inside it
    ui.pieces[1] = UiPart{ui.pieces[1].picture + 1, box};
    const Image drawn = draw();
    EXPECT_EQ(drawn.at(5, 5)[1] == 255 && drawn.at(5, 5)[0] == 0, parts);
    const Image reference = whole();
    for (uint32_t y = 0; y < 120; ++y) {
      for (uint32_t x = 10; x < 120; ++x) ASSERT_EQ(drawn.at(x, y), reference.at(x, y)) << x << ", " << y;
    }
  }

  // A piece came: the whole frame is drawn.
  smudge(surface, 0, 0, 10, 10);
  ui.pieces.push_back(UiPart{5, {20, 90, 20, 20}});
  EXPECT_EQ(draw().rgba, whole().rgba);
}

// On a surface that keeps its pixels, a frame in which only the live stroke changed draws the
// rectangle the stroke covers now or covered in the last frame and nothing else; what the
// window then shows is what a whole frame of the same state shows. With several samples every
// frame is whole.
TEST_P(CanvasFrame, AFrameOfTheLiveStrokeAloneDrawsItsRectangleAndShowsTheWholeFrame) {
  struct StillUi : UiRenderer {
    uint64_t shown = 1;
    void apply_texture_updates() override {}
    void apply_texture_frees() override {}
    void prepare() override {}
    bool has_primitives() const override { return true; }
    uint64_t picture() const override { return shown; }
    // An opaque bar along the bottom, cut to the clip as the toolkit cuts its commands.
    void draw(const SurfaceView& target, const std::optional<PixelRect>& clip) override {
      PixelRect r{0, 0, 120, 16};
      if (clip) {
        const int32_t x0 = std::max(r[0], (*clip)[0]), y0 = std::max(r[1], (*clip)[1]);
        const int32_t x1 = std::min(r[0] + r[2], (*clip)[0] + (*clip)[2]);
        const int32_t y1 = std::min(r[1] + r[3], (*clip)[1] + (*clip)[3]);
        r = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
      }
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glEnable(GL_SCISSOR_TEST);
      glScissor(r[0], r[1], r[2], r[3]);
      glClearColor(0.2f, 0.2f, 0.6f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  } ui;
  resize(120, 120);
  Page page = make_page(1, {100, 100}, Background::Grid5mm, {rect_stroke(1, 0, 40, 100, 60, {0, 0, 1, 0.5f})});
  canvas->pattern_colour = 2;
  canvas->sync_renderer_page(page);
  look_at(1.0f, {10, 10});
  const auto draw = [&] {
    EXPECT_EQ(render_frame(*canvas, &ui), FrameResult::Done);
    EXPECT_EQ(take_gl_error(), "");
    const Surface& s = *canvas->gpu.surface;
    return Image{s.width, s.height, read_pixels(s)};
  };
  // The same state drawn whole: as after a new surface.
  const auto whole = [&] {
    canvas->gpu.shown = ShownFrame{};
    return draw();
  };
  const Image still = draw();
  const bool parts = GetParam() == 1;  // the offscreen surface keeps its pixels
  const Surface& surface = *canvas->gpu.surface;

  canvas->live.live_colour = {1, 0, 0, 1};
  canvas->live.live_width_mm = 2.0f;
  begin_live_stroke(*canvas, 80, 5, 1.0f, 0.0);
  for (int i = 1; i <= 40; ++i) {
    extend_live_stroke(*canvas, 80, 5 + 2.0f * i, 1.0f, 0.02 * i);
    if (i % 8 != 0) continue;
    smudge(surface, 0, 0, 10, 10);  // far from the stroke
    const Image part = draw();
    EXPECT_EQ(part.at(5, 5)[1] == 255 && part.at(5, 5)[0] == 0, parts) << "frame after sample " << i;
    smudge(surface, 0, 0, 10, 10);
    smudge(surface, 86, 20, 94, 26);  // on the stroke: drawn again
    extend_live_stroke(*canvas, 80, 5 + 2.0f * i + 1.0f, 1.0f, 0.02 * i + 0.01);
    const Image drawn = draw();
    const Image reference = whole();
    for (uint32_t y = 0; y < 120; ++y) {
      for (uint32_t x = 10; x < 120; ++x) ASSERT_EQ(drawn.at(x, y), reference.at(x, y)) << x << ", " << y << " after " << i;
    }
  }
  EXPECT_EQ(rgb(draw(), 90, 30), (std::array<int, 3>{255, 0, 0}));

  // The interface changed: the whole frame is drawn.
  smudge(surface, 0, 0, 10, 10);
  ui.shown = 2;
  EXPECT_EQ(draw().rgba, whole().rgba);

  // The stroke given up without ink added: where it was shows the page again.
  canvas->live = LiveStroke{};
  EXPECT_EQ(draw().rgba, still.rgba);
  EXPECT_EQ(whole().rgba, still.rgba);
}

// A thick diagonal bar from (x0, y0) to (x1, y1) as one strip, so its edges cut pixels.
Stroke bar(uint64_t id, Vec2 a, Vec2 b, float half_width, Rgba colour) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float nx = -dy / len * half_width, ny = dx / len * half_width;
  std::vector<Vertex> strip = {{{a.x + nx, a.y + ny}, colour}, {{a.x - nx, a.y - ny}, colour},
                               {{b.x + nx, b.y + ny}, colour}, {{b.x - nx, b.y - ny}, colour}};
  return Stroke::create(id, {{a.x, a.y, 0, 1}, {b.x, b.y, 0, 1}}, std::move(strip), colour);
}

// A page larger than one pass's budget is on screen from the first frame, its strokes added a
// share per frame until the cache holds them all, as one pass would have drawn them; a stroke
// finished meanwhile joins the fill.
TEST_P(CanvasFrame, AFullPageFillsTheInkCacheOverFrames) {
  resize(100, 100);
  Document doc = Document::create();
  Page& page = doc.current_page();
  page.size = {100, 100};
  for (uint64_t k = 0; k < 10; ++k) {
    const float x = 10.0f * static_cast<float>(k);
    add_stroke(page, rect_stroke(k + 1, x + 2, 10, x + 8, 40, {0, 0, 1, 1}));
  }
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image whole = frame();
  ASSERT_FALSE(ink_cache_filling(*canvas));

  canvas->ink_pass_budget = 12;  // three strokes of four vertices
  canvas->gpu.ink_cache->holds.reset();
  const Image first = frame();
  EXPECT_TRUE(ink_cache_filling(*canvas));
  EXPECT_EQ(rgb(first, 5, 25), (std::array<int, 3>{0, 0, 255}));      // the first stroke
  EXPECT_EQ(rgb(first, 95, 25), (std::array<int, 3>{255, 255, 255}));  // the last, not yet: paper

  add_stroke(page, rect_stroke(11, 10, 60, 90, 80, {1, 0, 0, 1}));
  canvas->sync_renderer_page(page);
  int frames = 1;
  Image last = first;
  while (ink_cache_filling(*canvas) && frames < 20) {
    last = frame();
    ++frames;
  }
  EXPECT_FALSE(ink_cache_filling(*canvas));
  EXPECT_EQ(frames, 4);  // eleven strokes, three a frame
  EXPECT_EQ(rgb(last, 50, 70), (std::array<int, 3>{255, 0, 0}));
  canvas->ink_pass_budget = kInkPassVertexBudget;
  canvas->gpu.ink_cache->holds.reset();
  EXPECT_EQ(frame().rgba, last.rgba);
  EXPECT_NE(last.rgba, whole.rgba);
}

// A finished stroke is drawn onto the ink cache alone, and the frame looks as when the whole
// page is drawn again (to a step of rounding where its edges cross older ink); an undo draws
// the page whole.
TEST_P(CanvasFrame, AFinishedStrokeIsAddedToTheInkCache) {
  resize(100, 100);
  Document doc = Document::create();
  Page& page = doc.current_page();
  page.size = {100, 100};
  add_stroke(page, rect_stroke(1, 0, 40, 100, 60, {0, 0, 1, 0.5f}));
  add_stroke(page, bar(2, {10, 90}, {90, 10}, 6, {0, 0.6f, 0, 1}));
  canvas->pattern_colour = 2;
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image before = frame();
  const uint64_t draws = canvas->gpu.ink_cache->draws;

  add_stroke(page, bar(3, {5, 20}, {95, 80}, 4, {1, 0, 0, 0.6f}));
  canvas->sync_renderer_page(page);
  const Image appended = frame();
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws);
  EXPECT_EQ(canvas->gpu.ink_cache->appends, 1u);
  EXPECT_NE(appended.rgba, before.rgba);

  canvas->gpu.ink_cache->holds.reset();
  const Image redrawn = frame();
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  // The cache's samples were resolved before the stroke was blended over them, so where its
  // edge crosses an older edge a pixel mixes differently; everywhere else it is a rounding step.
  int worst = 0;
  size_t off = 0;
  for (size_t i = 0; i < redrawn.rgba.size(); ++i) {
    const int d = std::abs(redrawn.rgba[i] - appended.rgba[i]);
    worst = std::max(worst, d);
    off += d > 1 ? 1 : 0;
  }
  EXPECT_LE(worst, 12);
  EXPECT_LE(off, 12u);  // channels, out of 40000

  ASSERT_TRUE(undo(doc));
  canvas->sync_renderer_page(page);
  EXPECT_EQ(frame().rgba, before.rgba);
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 2);
  EXPECT_EQ(canvas->gpu.ink_cache->appends, 1u);
}

// A red square at 10..30 (stroke 1) and a blue one at 50..70 (stroke 2) on a 100 × 100 page.
Page red_and_blue_squares() {
  return make_page(1, {100, 100}, Background::Blank,
                   {rect_stroke(1, 10, 10, 30, 30, {1, 0, 0, 1}), rect_stroke(2, 50, 50, 70, 70, {0, 0, 1, 1})});
}

// A selection drag writes no buffer: the ink cache is drawn once without the dragged strokes,
// which are drawn over it moved by the drag's transform; settling puts them there for good.
TEST_P(CanvasFrame, ADraggedSelectionIsDrawnMovedWithoutTouchingTheBuffers) {
  resize(100, 100);
  Page page = red_and_blue_squares();
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  (void)frame();
  const uint64_t draws = canvas->gpu.ink_cache->draws;
  const uint64_t generation = canvas->content_generation;

  Selection sel;
  sel.ids = {1};
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{20, 20}};
  Image img;
  for (int i = 1; i <= 3; ++i) {
    sel.pending = Vec2{20.0f + 10.0f * i, 20.0f};
    apply_selection_transform(page, sel);
    follow_selection_drag(*canvas, page, sel);
    img = frame();
  }
  EXPECT_EQ(canvas->content_generation, generation);
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);
  EXPECT_EQ(rgb(img, 50, 20), (std::array<int, 3>{255, 0, 0}));  // moved by 30
  EXPECT_EQ(rgb(img, 15, 20), kWhitePx);                        // not left behind in the cache
  EXPECT_EQ(rgb(img, 60, 60), (std::array<int, 3>{0, 0, 255}));

  ASSERT_TRUE(settle_selection_drag(page, sel));
  sel.drag.v = SelectionDrag::Idle{};
  follow_selection_drag(*canvas, page, sel);  // syncs the dirty page
  EXPECT_FALSE(canvas->dragged.active());
  EXPECT_TRUE(canvas_shows(*canvas, page));
  const Image settled = frame();
  EXPECT_EQ(settled.rgba, img.rgba);
}

// A press on the selection lifts a move into its picture where it stands, so that the moves
// only shift the picture; released without a move, nothing is uploaded again.
TEST_P(CanvasFrame, APressLiftsTheSelectionWhereItStandsAndAReleaseWithoutAMoveUploadsNothing) {
  resize(100, 100);
  Page page = red_and_blue_squares();
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image before = frame();
  const uint64_t generation = canvas->content_generation;
  const uint64_t draws = canvas->gpu.ink_cache->draws;

  Selection sel;
  sel.ids = {1};
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{20, 20}};
  follow_selection_drag(*canvas, page, sel);
  EXPECT_TRUE(canvas->dragged.active());
  const Image pressed = frame();
  ASSERT_TRUE(canvas->gpu.drag_picture.has_value());
  EXPECT_EQ(canvas->gpu.drag_picture->target.draws, 1u);
  EXPECT_EQ(canvas->gpu.ink_cache->draws, draws + 1);  // the page without the lifted stroke
  EXPECT_EQ(pressed.rgba, before.rgba);

  sel.drag.v = SelectionDrag::Idle{};
  follow_selection_drag(*canvas, page, sel);
  EXPECT_FALSE(canvas->dragged.active());
  EXPECT_FALSE(page.geometry_dirty);
  EXPECT_EQ(canvas->content_generation, generation);
  EXPECT_EQ(frame().rgba, before.rgba);
}

TEST(FrameResults, FollowTheAcquisition) {
  EXPECT_EQ(frame_result_for(AcquireOutcome::Good), std::nullopt);
  EXPECT_EQ(frame_result_for(AcquireOutcome::Suboptimal), std::nullopt);
  EXPECT_EQ(frame_result_for(AcquireOutcome::Timeout), FrameResult::Timeout);
  EXPECT_EQ(frame_result_for(AcquireOutcome::Occluded), FrameResult::Done);
  EXPECT_EQ(frame_result_for(AcquireOutcome::Outdated), FrameResult::Reconfigure);
  EXPECT_EQ(frame_result_for(AcquireOutcome::Lost), FrameResult::Reconfigure);
}

}  // namespace
}  // namespace tavrin::gpu::testing
