// What the canvas draws of its strokes for less raster work: the coarse levels of detail drawn
// at the zoom they are chosen for against the exact strips, the stroke edges smoothed by the
// ink shader where nothing multisamples them, and the shader programs kept between starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gpu/canvas_fixture.h"
#include "ink/spline.h"
#include "model/page_strokes.h"
#include "model/record_build.h"
#include "render/program_binaries.h"
#include "render/stroke_lod.h"

namespace tavrin::gpu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::array<float, 4> kInk{0.1f, 0.1f, 0.15f, 1.0f};
constexpr std::array<float, 4> kWhite{1, 1, 1, 1};

// Handwriting: loops written left to right, about 1.5 units between pen samples, outlined as a
// finished stroke is (16 samples per span, caps, joins at corners).
Stroke handwriting(uint64_t id, float x0, float y0, float width, int samples = 90) {
  std::vector<StrokePoint> pts;
  for (int i = 0; i < samples; ++i) {
    const float s = static_cast<float>(i + 7 * static_cast<int>(id)) * 0.02f;
    pts.push_back(StrokePoint{x0 + 12.0f * s + 25.0f * std::sin(s * 3.0f),
                              y0 + 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f), 0.005 * i,
                              0.6f + 0.3f * std::sin(s * 1.3f)});
  }
  std::vector<Vertex> v = strip_to_vertices(spline_fit(pts, find_corners(pts), outline_params(width)), kInk);
  return Stroke::create(id, std::move(pts), std::move(v), kInk);
}

struct Difference {
  int max = 0;          // largest channel difference of a pixel
  size_t over_64 = 0;   // pixels differing by more than a quarter of the range
  size_t inked = 0;     // pixels not white in the reference
  double ink_sum = 0;   // darkness of the reference, in pixel units
  double diff_sum = 0;  // darkness difference summed over the pixels
};

Difference compare(const Image& exact, const Image& other) {
  Difference d;
  for (uint32_t y = 0; y < exact.height; ++y) {
    for (uint32_t x = 0; x < exact.width; ++x) {
      const auto a = exact.at(x, y);
      const auto b = other.at(x, y);
      int m = 0;
      for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(a[c] - b[c]));
      d.max = std::max(d.max, m);
      if (m > 64) ++d.over_64;
      if (a[0] < 250) ++d.inked;
      d.ink_sum += (255 - a[0]) / 255.0;
      d.diff_sum += std::abs(a[0] - b[0]) / 255.0;
    }
  }
  return d;
}

class StrokeDetail : public CanvasTest {
 protected:
  // Redraws the ink cache from the exact strips: the levels are put aside meanwhile.
  Image exact_frame() {
    std::vector<std::array<StrokeLevel, kStrokeLodLevels>> saved;
    for (StrokeMesh& m : canvas->stroke_meshes.meshes) saved.push_back(std::exchange(m.levels, {}));
    canvas->gpu.ink_cache->holds.reset();
    Image img = frame();
    for (size_t i = 0; i < saved.size(); ++i) canvas->stroke_meshes.meshes[i].levels = std::move(saved[i]);
    canvas->gpu.ink_cache->holds.reset();
    return img;
  }
};

// Each coarse level, drawn at the largest zoom it is chosen for, differs from the exact strips
// only along the edges: the outline moves by at most a quarter pixel, so no pixel changes by
// more than about that share of its coverage, and the ink as a whole stays the same.
TEST_P(StrokeDetail, EachLevelMatchesTheExactStripAtItsZoom) {
  resize(360, 260);
  std::vector<Stroke> strokes;
  for (int k = 0; k < 24; ++k) {
    strokes.push_back(handwriting(static_cast<uint64_t>(k + 1), 60.0f + 150.0f * static_cast<float>(k % 6),
                                  60.0f + 170.0f * static_cast<float>(k / 6), k % 3 == 0 ? 12.0f : 5.0f));
  }
  // Paper all over the window at every zoom: only ink differs.
  Page page = make_page(1, {20000, 16000}, Background::Blank, std::move(strokes));
  canvas->sync_renderer_page(page);
  uint64_t exact_vertices = 0;
  for (const StrokeMesh& m : canvas->stroke_meshes.meshes) {
    for (const VertexRange& r : m.ranges) exact_vertices += r[1] - r[0];
  }
  for (uint32_t level = 1; level <= kStrokeLodLevels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const float scale = kLodPixelError / lod_tolerance(level);
    look_at(scale, {5.0f, 5.0f});
    ASSERT_EQ(lod_level_for_scale(screen_scale(canvas->view.viewport)), level);
    uint64_t level_vertices = 0;
    for (const StrokeMesh& m : canvas->stroke_meshes.meshes) {
      for (const VertexRange& r : m.levels[level - 1].ranges) level_vertices += r[1] - r[0];
    }
    EXPECT_LT(level_vertices * 10, exact_vertices * (level == 1 ? 1 : 3)) << "the level draws far fewer vertices";

    canvas->gpu.ink_cache->holds.reset();
    const Image coarse = frame();
    const Image exact = exact_frame();
    const Difference d = compare(exact, coarse);
    EXPECT_GT(d.inked, 200u);
    EXPECT_LE(d.max, 150);
    EXPECT_LE(d.over_64, d.inked / 50);
    EXPECT_LE(d.diff_sum, 0.02 * d.ink_sum);
  }
}

// Without multisampling the shader smooths the edges: a slanted stroke's edge pixels take
// values between paper and ink, as with four samples, and the ink it puts down is the same.
TEST_P(StrokeDetail, SingleSampleEdgesAreSmooth) {
  resize(120, 120);
  // A bar 16 pixels wide at 30 degrees, as a stroke's strip of left/right pairs.
  std::vector<Vertex> v;
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  for (int i = 0; i <= 10; ++i) {
    const float t = 10.0f + 10.0f * static_cast<float>(i);
    v.push_back(Vertex{{10 + t * c - 8 * s, 20 + t * s + 8 * c}, kInk});
    v.push_back(Vertex{{10 + t * c + 8 * s, 20 + t * s - 8 * c}, kInk});
  }
  std::vector<StrokePoint> pts = {{v[0].pos[0], v[0].pos[1], 0, 1}, {v.back().pos[0], v.back().pos[1], 0, 1}};
  Page page = make_page(1, {120, 120}, Background::Blank, {Stroke::create(1, std::move(pts), std::move(v), kInk)});
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image img = frame();
  EXPECT_EQ(canvas->gpu.pipelines.smooth_edges, GetParam() == 1);
  size_t between = 0;
  size_t rows_with_ink = 0;
  double ink = 0;
  for (uint32_t y = 0; y < img.height; ++y) {
    bool any = false;
    for (uint32_t x = 0; x < img.width; ++x) {
      const int r = img.red(x, y);
      ink += (255 - r) / 255.0;
      if (r < 250) any = true;
      if (r > 60 && r < 230) ++between;
    }
    rows_with_ink += any ? 1 : 0;
  }
  // Both long edges cross every inked row about once; most crossings leave a pixel in between.
  EXPECT_GT(between, rows_with_ink);
  // The bar's area is 16 × 100 pixels of ink 0.1 (230 of 255 darkness).
  EXPECT_NEAR(ink, 1600.0 * (1 - 0.1), 1600.0 * 0.03);
}

// A stroke of opaque ink that crosses itself shows no seam where it does: the half-covered edge
// pixels of its first pass do not keep the second pass from covering them.
TEST_P(StrokeDetail, OpaqueStrokeCrossingItselfHasNoSeam) {
  resize(100, 100);
  const std::array<float, 4> black{0, 0, 0, 1};
  std::vector<Vertex> strip;
  // A bar at 30 degrees through the middle, then a horizontal bar over it, chained.
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  std::vector<Vertex> slanted;
  for (int i = 0; i <= 8; ++i) {
    const float t = 10.0f * static_cast<float>(i);
    slanted.push_back(Vertex{{15 + t * c - 5 * s, 30 + t * s + 5 * c}, black});
    slanted.push_back(Vertex{{15 + t * c + 5 * s, 30 + t * s - 5 * c}, black});
  }
  append_strip_piece(strip, slanted);
  append_strip_piece(strip, rect_strip(10, 40.3f, 90, 60.7f, black));
  std::vector<StrokePoint> pts = {{10, 40, 0, 1}, {90, 60, 0, 1}};
  Page page = make_page(1, {100, 100}, Background::Blank, {Stroke::create(1, std::move(pts), std::move(strip), black)});
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  const Image img = frame();
  int lightest = 0;
  for (uint32_t y = 42; y <= 58; ++y) {
    for (uint32_t x = 12; x <= 88; ++x) lightest = std::max(lightest, img.red(x, y));
  }
  EXPECT_LE(lightest, 2) << "a pixel inside the horizontal bar is not fully covered";
}

// A zigzag with round joins at its corners, drawn at the zoom where the levels of detail keep
// only the ends of its straight arms: each arm is inked whole along its middle, the one between
// two joins too.
TEST_P(StrokeDetail, ArmsBetweenRoundJoinsAreWhole) {
  resize(200, 100);
  std::vector<StrokePoint> pts = {{20, 20, 0, 0.5f}, {50, 60, 0, 0.5f}, {80, 20, 0, 0.5f}, {110, 60, 0, 0.5f}};
  ASSERT_EQ(find_corners(pts).size(), 2u);
  std::vector<Vertex> v = strip_to_vertices(spline_fit(pts, find_corners(pts), outline_params(10)), kInk);
  Page page = make_page(1, {200, 100}, Background::Blank, {Stroke::create(1, pts, std::move(v), kInk)});
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});
  ASSERT_GT(lod_level_for_scale(screen_scale(canvas->view.viewport)), 0u);
  for (const Image& img : {sharp_frame(), exact_frame()}) {
    for (size_t arm = 0; arm + 1 < pts.size(); ++arm) {
      for (float t = 0.2f; t <= 0.8f; t += 0.05f) {
        const float x = pts[arm].x + t * (pts[arm + 1].x - pts[arm].x);
        const float y = pts[arm].y + t * (pts[arm + 1].y - pts[arm].y);
        EXPECT_NEAR(img.red(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), 26, 3) << "arm " << arm << " at " << t;
      }
    }
  }
}

// Stroke ids 1 .. 24 of `handwriting`, their vertices made from their records as a loaded page's
// are, so that the strips made again after a coarse upload are the ones first uploaded.
std::vector<Stroke> loaded_handwriting() {
  std::vector<Stroke> strokes;
  for (int k = 0; k < 24; ++k) {
    const float width = k % 3 == 0 ? 12.0f : 5.0f;
    Stroke s = handwriting(static_cast<uint64_t>(k + 1), 60.0f + 150.0f * static_cast<float>(k % 6),
                           60.0f + 170.0f * static_cast<float>(k / 6), width);
    s.width = width;
    s.vertices = stroke_render_vertices(s);
    strokes.push_back(std::move(s));
  }
  return strokes;
}

bool same_pixels(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height && a.rgba == b.rgba; }

// A dense page keeps on the GPU only the levels of detail its zoom draws: from afar its buffers
// hold neither the exact strips nor the finer levels, and each level it holds draws the picture
// the page uploaded whole draws at that zoom. Zooming in makes the finer levels (at last the
// exact strips) again from the strokes' records, and shows the whole upload's exact picture;
// zooming out gives them back once they are two levels finer than the zoom needs.
TEST_P(StrokeDetail, ADensePageHoldsOnlyTheLevelsItsZoomDraws) {
  resize(360, 260);
  Page page = make_page(1, {20000, 16000}, Background::Blank, loaded_handwriting());
  const auto scale_of = [](uint32_t level) { return kLodPixelError / lod_tolerance(level); };
  constexpr float kFullDetail = 4.0f;  // a scale where no coarse level is within a quarter pixel
  ASSERT_EQ(lod_level_for_scale(kFullDetail), 0u);

  // The pictures of the page uploaded whole: at each level's zoom, and at full detail.
  canvas->coarse_only_vertices = UINT64_MAX;
  canvas->sync_renderer_page(page);
  ASSERT_EQ(finest_level_held(canvas->stroke_meshes), 0u);
  std::array<Image, kStrokeLodLevels + 1> whole;
  std::array<Image, kStrokeLodLevels + 1> exact;
  for (uint32_t level = 1; level <= kStrokeLodLevels; ++level) {
    look_at(scale_of(level), {5.0f, 5.0f});
    canvas->gpu.ink_cache->holds.reset();
    whole[level] = sharp_frame();
    exact[level] = exact_frame();
  }
  look_at(kFullDetail, {-40.0f, -40.0f});
  canvas->gpu.ink_cache->holds.reset();
  whole[0] = sharp_frame();

  // Dense from here on: the page seen from afar goes up again with its coarsest level alone.
  canvas->coarse_only_vertices = 0;
  look_at(scale_of(kStrokeLodLevels), {5.0f, 5.0f});
  page.geometry_dirty = true;
  canvas->sync_renderer_page(page);
  for (uint32_t level = kStrokeLodLevels; level >= 1; --level) {
    SCOPED_TRACE("level " + std::to_string(level));
    look_at(scale_of(level), {5.0f, 5.0f});
    // The frame's rule: a canvas that lacks the detail of the zoom does not show the page.
    EXPECT_EQ(canvas_shows(*canvas, page), level == kStrokeLodLevels);
    if (!canvas_shows(*canvas, page)) canvas->sync_renderer_page(page);
    EXPECT_TRUE(canvas_shows(*canvas, page));
    ASSERT_EQ(canvas->stroke_meshes.used, 1u);
    const StrokeMesh& mesh = canvas->stroke_meshes.meshes[0];
    EXPECT_EQ(mesh.finest, level);
    EXPECT_EQ(mesh.capacity, 0u) << "no exact strips on the GPU";
    for (uint32_t k = 1; k <= kStrokeLodLevels; ++k) {
      EXPECT_EQ(mesh.levels[k - 1].ranges.size(), k >= level ? page.strokes.size() : 0u) << "level " << k;
    }
    std::vector<Vertex> back;
    EXPECT_FALSE(read_back_strokes(canvas->stroke_meshes, back)) << "nothing exact to read back";
    EXPECT_TRUE(std::all_of(page.strokes.begin(), page.strokes.end(), [](const Stroke& s) { return s.vertices_released; }));

    canvas->gpu.ink_cache->holds.reset();
    const Image coarse = sharp_frame();
    EXPECT_TRUE(same_pixels(coarse, whole[level])) << "the level draws as in the page uploaded whole";
    const Difference d = compare(exact[level], coarse);
    EXPECT_GT(d.inked, 200u);
    EXPECT_LE(d.max, 150);
    EXPECT_LE(d.over_64, d.inked / 50);
    EXPECT_LE(d.diff_sum, 0.02 * d.ink_sum);
  }

  // Zoomed in all the way: the exact strips are made again and drawn.
  look_at(kFullDetail, {-40.0f, -40.0f});
  ASSERT_FALSE(canvas_shows(*canvas, page));
  canvas->sync_renderer_page(page);
  EXPECT_EQ(finest_level_held(canvas->stroke_meshes), 0u);
  canvas->gpu.ink_cache->holds.reset();
  const Image sharp = sharp_frame();
  EXPECT_GT(compare(whole[0], sharp).inked, 200u);
  EXPECT_TRUE(same_pixels(sharp, whole[0])) << "the exact picture after a coarse upload";
  std::vector<Vertex> back;
  ASSERT_TRUE(read_back_strokes(canvas->stroke_meshes, back));
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    const VertexRange r = page.ranges[i];
    const std::vector<Vertex> made = stroke_render_vertices(page.strokes[i]);
    ASSERT_LE(r[1], back.size());
    EXPECT_TRUE(std::equal(back.begin() + r[0], back.begin() + r[1], made.begin(), made.end(),
                           [](const Vertex& a, const Vertex& b) { return a == as_held_in_ink_buffer(b); }))
        << "stroke " << page.strokes[i].id;
  }

  // Zoomed out to level 3: the frame's upkeep gives back what is finer than level 2, and the
  // picture stays the one of level 3.
  look_at(scale_of(3), {5.0f, 5.0f});
  EXPECT_TRUE(canvas_shows(*canvas, page));
  PageList pages;
  pages.push_back(std::move(page));
  keep_page_geometry_in_budget(*canvas, pages, 0);
  EXPECT_EQ(finest_level_held(canvas->stroke_meshes), 2u);
  EXPECT_EQ(canvas->stroke_meshes.meshes[0].capacity, 0u);
  EXPECT_TRUE(canvas->stroke_meshes.meshes[0].levels[0].ranges.empty());
  EXPECT_TRUE(canvas_shows(*canvas, pages[0]));
  canvas->gpu.ink_cache->holds.reset();
  EXPECT_TRUE(same_pixels(sharp_frame(), whole[3]));
}

// A stroke finished on a dense page seen from afar goes into the coarse levels it holds, after
// the strokes there, and is drawn at once; the exact strips stay off the GPU.
TEST_P(StrokeDetail, AStrokeAddedToACoarsePageGoesIntoItsLevels) {
  resize(360, 260);
  std::vector<Stroke> strokes = loaded_handwriting();
  Stroke last = std::move(strokes.back());
  strokes.pop_back();
  Page page = make_page(1, {20000, 16000}, Background::Blank, std::move(strokes));
  // The reference: all 24 strokes uploaded whole.
  Page reference = make_page(1, {20000, 16000}, Background::Blank, loaded_handwriting());
  canvas->coarse_only_vertices = UINT64_MAX;
  canvas->sync_renderer_page(reference);
  look_at(kLodPixelError / lod_tolerance(3), {5.0f, 5.0f});
  canvas->gpu.ink_cache->holds.reset();
  const Image whole = sharp_frame();

  canvas->coarse_only_vertices = 0;
  page.id = 2;
  canvas->sync_renderer_page(page);
  ASSERT_EQ(finest_level_held(canvas->stroke_meshes), 3u);
  (void)sharp_frame();
  add_stroke(page, std::move(last));
  canvas->sync_renderer_page(page);
  ASSERT_EQ(canvas->stroke_meshes.used, 1u);
  const StrokeMesh& mesh = canvas->stroke_meshes.meshes[0];
  EXPECT_EQ(mesh.finest, 3u);
  EXPECT_EQ(mesh.capacity, 0u);
  EXPECT_EQ(mesh.ranges.size(), 24u);
  for (uint32_t k = 3; k <= kStrokeLodLevels; ++k) EXPECT_EQ(mesh.levels[k - 1].ranges.size(), 24u) << "level " << k;
  (void)sharp_frame();
  EXPECT_EQ(canvas->gpu.ink_cache->appends, 1u) << "the stroke went onto the picture alone";
  canvas->gpu.ink_cache->holds.reset();
  EXPECT_TRUE(same_pixels(sharp_frame(), whole));
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, StrokeDetail, ::testing::Values(4u, 1u), sample_name);

// A word written with the mouse (pressure 0.5 throughout), in loops like `handwriting`, a pen
// sample every unit or so.
std::vector<StrokePoint> mouse_word(float x0, float y0) {
  std::vector<StrokePoint> pts;
  for (int i = 0; i < 700; ++i) {
    const float s = static_cast<float>(i) * 0.012f;
    pts.push_back(StrokePoint{x0 + 40.0f * s + 18.0f * std::sin(s * 5.0f), y0 + 22.0f * std::cos(s * 5.0f),
                              0.01 * i, 0.5f});
  }
  return pts;
}

using ThinStrokes = CanvasTest;

// Drawn with one sample, a stroke thinner than a pixel (a word at the fit zoom) stays one line:
// every pixel its pen passed over, or one next to it, shows ink. Without widening the strip,
// only the pixels whose centres the thin strip happens to cover would be drawn, and the word
// would fall apart into dots.
TEST_P(ThinStrokes, ASubPixelWordStaysConnected) {
  resize(360, 260);
  std::vector<Stroke> strokes;
  std::vector<std::vector<StrokePoint>> words;
  for (int k = 0; k < 3; ++k) {
    words.push_back(mouse_word(300.0f + 500.0f * static_cast<float>(k % 2), 400.0f + 900.0f * static_cast<float>(k)));
    std::vector<StrokePoint> pts = words.back();
    std::vector<Vertex> v = strip_to_vertices(spline_fit(pts, find_corners(pts), outline_params(5.0f)), kInk);
    strokes.push_back(Stroke::create(static_cast<uint64_t>(k + 1), std::move(pts), std::move(v), kInk));
  }
  Page page = make_page(1, kA4PageSize, Background::Blank, std::move(strokes));
  canvas->sync_renderer_page(page);
  const Viewport& v = canvas->view.viewport;
  const float scale = screen_scale(v);
  ASSERT_LT(5.0f * scale, 0.5f) << "the fit zoom draws the word thinner than half a pixel";
  EXPECT_TRUE(canvas->gpu.pipelines.smooth_edges);
  const Image img = sharp_frame();

  size_t checked = 0;
  size_t gaps = 0;
  double length = 0;  // pixels
  for (const std::vector<StrokePoint>& word : words) {
    for (size_t i = 1; i < word.size(); ++i) {
      length += std::hypot(word[i].x - word[i - 1].x, word[i].y - word[i - 1].y) * scale;
    }
    for (const StrokePoint& p : word) {
      const auto x = static_cast<int>(std::floor((p.x + v.scroll.x) * scale + v.origin.x));
      const auto y = static_cast<int>(std::floor((p.y + v.scroll.y) * scale + v.origin.y));
      int darkest = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          darkest = std::max(darkest, 255 - img.red(static_cast<uint32_t>(x + dx), static_cast<uint32_t>(y + dy)));
        }
      }
      ++checked;
      if (darkest < 12) ++gaps;
    }
  }
  EXPECT_EQ(checked, 2100u);
  EXPECT_EQ(gaps, 0u) << "of " << checked << " pen samples, some have no ink around them";
  // The wider strip puts down no more ink than the stroke covers: faint, not a pixel-wide line.
  const auto pixel = [&](float page, float scroll, float origin) {
    return static_cast<uint32_t>(std::floor((page + scroll) * scale + origin));
  };
  double ink = 0;  // over the words' paper: x 300 .. 1200, y 350 .. 2250 on the page
  for (uint32_t y = pixel(350, v.scroll.y, v.origin.y); y <= pixel(2250, v.scroll.y, v.origin.y); ++y) {
    for (uint32_t x = pixel(250, v.scroll.x, v.origin.x); x <= pixel(1200, v.scroll.x, v.origin.x); ++x) {
      ink += (255 - img.red(x, y)) / 255.0;
    }
  }
  const double area = length * 5.0 * scale * (1.0 - kInk[0]);
  EXPECT_NEAR(ink, area, 0.25 * area);
}

INSTANTIATE_TEST_SUITE_P(SingleSample, ThinStrokes, ::testing::Values(1u), sample_name);

// A start whose driver offers program binaries keeps them in the cache folder; the next start
// links every program from them. A damaged file, or binaries the driver refuses, are compiled
// again and the file is written anew.
TEST(ProgramCache, SecondStartLinksTheKeptBinaries) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-program-cache-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string old_value = old != nullptr ? old : "";
  ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  const fs::path file = dir / "tavrin" / "gl-programs.bin";

  struct Start {
    uint32_t loaded = 0;
    uint32_t compiled = 0;
    int ink = -1;  // the red channel of a drawn black stroke
  };
  const auto start = [&]() {
    Start s;
    auto instance = create_instance(Platform::Surfaceless, nullptr);
    if (!instance) return s;
    auto made = create_canvas(std::move(instance).value(), create_offscreen_surface(), 64, 64);
    if (!made) return s;
    Canvas& canvas = *made.value();
    s.loaded = canvas.gpu.programs_loaded;
    s.compiled = canvas.gpu.programs_compiled;
    Page page = make_page(1, {64, 64}, Background::Blank, {rect_stroke(1, 10, 10, 40, 40, {0, 0, 0, 1})});
    canvas.sync_renderer_page(page);
    canvas.view.viewport.zoom = 1.0f;
    canvas.view.viewport.user_zoom = 1.0f;
    canvas.view.viewport.origin = {0, 0};
    canvas.view.viewport.scroll = {};
    update_camera(canvas);
    render_frame(canvas, nullptr);
    s.ink = Image{64, 64, read_pixels(*canvas.gpu.surface)}.red(25, 25);
    return s;
  };
  const auto read_file = [&]() {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto write_file = [&](const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  };

  const Start first = start();
  ASSERT_GT(first.compiled, 0u) << "no canvas could be made here";
  if (!fs::exists(file)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "the driver offers no program binary format";
  }
  EXPECT_EQ(first.ink, 0);
  const uint32_t programs = first.loaded + first.compiled;

  const Start second = start();
  EXPECT_EQ(second.compiled, 0u);
  EXPECT_EQ(second.loaded, programs);
  EXPECT_EQ(second.ink, 0);

  std::string damaged = read_file();
  ASSERT_GT(damaged.size(), 100u);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
  write_file(damaged);
  const Start after_damage = start();
  EXPECT_EQ(after_damage.compiled, first.compiled);
  EXPECT_EQ(after_damage.ink, 0);
  EXPECT_TRUE(decode_program_binaries(read_file())) << "the damaged file is written anew";

  // A whole file whose binaries the driver does not take.
  std::vector<ProgramBinary> refused = *decode_program_binaries(read_file());
  for (ProgramBinary& p : refused) p.bytes = "not a program";
  write_file(encode_program_binaries(refused));
  const Start after_refusal = start();
  EXPECT_EQ(after_refusal.compiled, first.compiled);
  EXPECT_EQ(after_refusal.ink, 0);
  const Start again = start();
  EXPECT_EQ(again.compiled, 0u);

  if (old_value.empty()) {
    ::unsetenv("XDG_CACHE_HOME");
  } else {
    ::setenv("XDG_CACHE_HOME", old_value.c_str(), 1);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::gpu::testing
