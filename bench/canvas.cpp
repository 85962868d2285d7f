// What the canvas costs on a full page: the processor's part (the vertex data of a page of 2000
// handwritten strokes, one update of a live stroke of 2000 samples), and whole frames on Mesa's
// surfaceless EGL: the first frame of a page of 2000 strokes of 100 samples (6.4 M vertices)
// and the frames until its ink is complete, a frame with nothing new, a frame with a live stroke growing on that page, the frame after a
// stroke is finished on it, and a selection of 500 of its strokes dragged one pointer move per
// frame. And a dense page of 2000 or 5000 strokes of 80 samples opened as the program opens it
// (built from its records as the page loader builds it, uploaded, drawn until its ink is whole),
// with the process's peak resident memory meanwhile as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <memory>
#include <vector>

#include "editing/selection.h"
#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"

#include "base/allocator.h"
#include "base/clock.h"
#include "geometry/points.h"
#include "geometry/simplify.h"
#include "ink/live_stroke_update.h"
#include "model/page.h"
#include "model/page_strokes.h"
#include "model/record_build.h"
#include "render/page_render_data.h"
#include "render/turn_pages.h"
#include "render/view_limits.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"
#include "text/text_layout.h"

#include "pen_samples.h"

namespace tavrin {
namespace {

// The program tunes its allocator at start; measure under the same heap behaviour.
const bool kAllocatorTuned = (tune_allocator(), true);

// A page of 2000 finished strokes of 60 samples each (a word or two of handwriting each),
// written in rows, with their outlines built as finishing a stroke builds them.
Page page_of_strokes(int count) {
  Page page;
  page.id = 1;
  const OutlineParams params = outline_params(5.0f);
  for (int k = 0; k < count; ++k) {
    const float x0 = 50.0f + 100.0f * static_cast<float>(k % 20);
    const float y0 = 50.0f + 29.0f * static_cast<float>(k / 20);
    std::vector<StrokePoint> raw;
    for (int i = 0; i < 60; ++i) raw.push_back(pen_sample(i + 7 * k, x0, y0));
    std::vector<StrokePoint> pts = simplify_stroke_points(raw);
    const std::vector<size_t> corners = find_corners(pts);
    std::vector<Vertex> vertices = strip_to_vertices(spline_fit(pts, corners, params), Rgba{0.1f, 0.1f, 0.15f, 1});
    page.strokes.push_back(Stroke::create(static_cast<uint64_t>(k + 1), std::move(pts), std::move(vertices),
                                          Rgba{0.1f, 0.1f, 0.15f, 1}));
  }
  page.geometry_dirty = true;
  return page;
}

// The processor's part of syncing the current page: the geometry cache rebuilt from every
// stroke, the quads of the page looked for, the vertices gathered for the upload and grouped
// into buffers.
void BM_PageVertexData2000Strokes(benchmark::State& state) {
  Page page = page_of_strokes(2000);
  TextRequests requests;
  std::vector<StrokeChunk> chunks;
  std::vector<Vertex> upload;
  const uint64_t max_vertices = (256ull << 20) / sizeof(Vertex);
  rebuild_geometry_cache(page);  // the page's lists have their storage, as after the first sync
  for (auto _ : state) {
    page.geometry_dirty = true;
    rebuild_geometry_cache(page);
    std::vector<TexturedQuad> quads = page_quads(page, QuadContext{}, requests);
    gather_page_vertices(page, upload);
    plan_stroke_chunks(static_cast<uint32_t>(upload.size()), page.ranges, max_vertices, chunks);
    benchmark::DoNotOptimize(upload.data());
    benchmark::DoNotOptimize(quads);
    benchmark::DoNotOptimize(chunks.data());
  }
  state.counters["vertices"] = static_cast<double>(page.vertex_count);
  state.counters["MB"] = static_cast<double>(page.vertex_count * sizeof(Vertex)) / 1e6;
}
BENCHMARK(BM_PageVertexData2000Strokes)->Unit(benchmark::kMillisecond);

// One accepted sample of a live stroke that has 2000 samples: the whole stroke thinned,
// re-fitted and turned into vertices.
void BM_LiveStrokeUpdate2000Points(benchmark::State& state) {
  LiveStroke live;
  SnapLine snap;
  const Ruler ruler;
  const StrokePoint first = pen_sample(0, 100, 400);
  begin_live_stroke(live, snap, ruler, first.x, first.y, first.p, first.t);
  for (int i = 1; live.filtered_samples.size() < 2000; ++i) {
    const StrokePoint s = pen_sample(i, 100, 400);
    extend_live_stroke(live, snap, ruler, s.x, s.y, s.p, s.t);
  }
  for (auto _ : state) {
    tessellate_live_stroke(live);
    benchmark::DoNotOptimize(live.live_vertices.data());
  }
  state.counters["points"] = static_cast<double>(live.filtered_samples.size());
  state.counters["vertices"] = static_cast<double>(live.live_vertex_count);
}
BENCHMARK(BM_LiveStrokeUpdate2000Points)->Unit(benchmark::kMicrosecond);

// A stroke of 100 samples as the pen leaves it: 16 subdivisions per sample, two strip vertices
// each, so 3200 vertices along a loop of handwriting.
Stroke dense_stroke(uint64_t id, float x0, float y0) {
  constexpr int kSamples = 100;
  constexpr int kPerSample = 32;
  const Rgba ink{0.1f, 0.1f, 0.15f, 1};
  std::vector<StrokePoint> pts;
  for (int i = 0; i < kSamples; ++i) pts.push_back(pen_sample(i, x0, y0));
  std::vector<Vertex> vertices;
  vertices.reserve(kSamples * kPerSample);
  for (int i = 0; i < kSamples * kPerSample / 2; ++i) {
    const float s = static_cast<float>(i) / 16.0f * 0.02f;
    const float x = x0 + 12.0f * s + 25.0f * std::sin(s * 3.0f);
    const float y = y0 + 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f);
    const float nx = std::cos(s * 3.0f) * 1.5f;
    const float ny = std::sin(s * 3.0f) * 1.5f;
    vertices.push_back(Vertex{{x - nx, y - ny}, ink});
    vertices.push_back(Vertex{{x + nx, y + ny}, ink});
  }
  return Stroke::create(id, std::move(pts), std::move(vertices), ink);
}

// 2000 such strokes (or `count`) in rows of 20 across an A4 page.
Page dense_page(int count = 2000) {
  Page page;
  page.id = 1;
  page.loaded = true;
  for (int k = 0; k < count; ++k) {
    page.strokes.push_back(dense_stroke(static_cast<uint64_t>(k + 1), 40.0f + 100.0f * static_cast<float>(k % 20),
                                        60.0f + 29.0f * static_cast<float>(k / 20)));
  }
  page.geometry_dirty = true;
  return page;
}

// A canvas of a 1280 × 800 window on an offscreen surface; none without surfaceless EGL.
std::unique_ptr<gpu::Canvas> bench_canvas() {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) return nullptr;
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), 1280, 800);
  if (!made) return nullptr;
  std::unique_ptr<gpu::Canvas> canvas = std::move(made).value();
  gpu::configure_canvas_surface(*canvas, 1280, 800, "");
  return canvas;
}

// One frame, waited for: the driver's work is part of the cost.
void draw_frame(gpu::Canvas& canvas) {
  gpu::render_frame(canvas, nullptr);
  glFinish();
}

// Frames until the ink cache holds the whole page; how many.
int draw_until_filled(gpu::Canvas& canvas) {
  int frames = 0;
  do {
    draw_frame(canvas);
    gpu::draw_owed_ink(canvas);
    ++frames;
  } while (gpu::ink_cache_filling(canvas));
  return frames;
}

struct FullPage {
  std::unique_ptr<gpu::Canvas> canvas;
  Page page;
};

FullPage full_page_canvas(benchmark::State& state, int strokes = 2000) {
  FullPage f{bench_canvas(), dense_page(strokes)};
  if (!f.canvas) state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
  return f;
}

// Opening the page: its geometry cache, its buffers and the first frame drawn from them, which
// shows the first share of the ink (argument 0), or every frame until the ink cache holds the
// whole page (argument 1).
void BM_FirstFrame2000Strokes(benchmark::State& state) {
  FullPage f = full_page_canvas(state);
  if (!f.canvas) return;
  const bool whole = state.range(0) != 0;
  int frames = 0;
  double sync_ms = 0;  // the page's vertex data made and uploaded
  Page page;
  for (auto _ : state) {
    state.PauseTiming();
    f.canvas->stroke_meshes = gpu::StrokeMeshSet{};  // a canvas that has not held the page
    f.canvas->held = HeldStrokes{};
    f.canvas->shown_page.reset();
    page = f.page.clone();  // as loading builds it: the strokes hold their vertices
    glFinish();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    f.canvas->sync_renderer_page(page);
    glFinish();
    sync_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (whole) {
      frames = draw_until_filled(*f.canvas);
    } else {
      // The rest of the ink is left unfilled: the next opening draws the cache whole anyway.
      draw_frame(*f.canvas);
      frames = 1;
    }
  }
  state.counters["vertices"] = static_cast<double>(page.vertex_count);
  state.counters["frames"] = frames;
  state.counters["sync_ms"] = sync_ms / static_cast<double>(state.iterations());
}
// One opening each: the page takes seconds to fill on the software renderer.
BENCHMARK(BM_FirstFrame2000Strokes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// VmHWM or VmRSS of this process in MiB.
double status_mib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::string(key).size(), nullptr) / 1024.0;
  }
  return 0.0;
}

// `count` pen strokes of 80 samples each, wandering 5 page units a step across an A4 page, with
// per-sample pressure: the records of an imported Xournal++ page of handwriting.
PageData dense_records(int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> where(150.0f, 1950.0f), turn(-0.3f, 0.3f), angle(0.0f, 6.2831855f);
  PageData page;
  page.id = 1;
  for (int k = 0; k < count; ++k) {
    StrokeData d;
    d.id = static_cast<uint64_t>(k + 1);
    d.width = 4.9f;
    d.color = {0.0f, 0.0f, 0.0f, 1.0f};
    float x = where(rng), y = where(rng) * 1.4f, a = angle(rng);
    for (int i = 0; i < 80; ++i) {
      a += turn(rng);
      x = std::clamp(x + 5.0f * std::cos(a), 30.0f, 2070.0f);
      y = std::clamp(y + 5.0f * std::sin(a), 30.0f, 2940.0f);
      d.samples.push_back(SampleData{x, y, 0.5f + 0.4f * std::sin(static_cast<float>(i) / 9.0f), 0.005 * i});
    }
    page.strokes.push_back(std::move(d));
  }
  return page;
}

void BM_DensePageOpened(benchmark::State& state) {
  std::unique_ptr<gpu::Canvas> canvas = bench_canvas();
  if (!canvas) {
    state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
    return;
  }
  const PageData record = dense_records(static_cast<int>(state.range(0)));
  const BuiltinTextLayouter text;
  PageBuildLimits limits;
  limits.count_ink_from = kCountedInkVertices;  // as the page loader builds a page
  double peak = 0.0, resident = 0.0;
  uint64_t vertices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    canvas->stroke_meshes = gpu::StrokeMeshSet{};
    canvas->held = HeldStrokes{};
    canvas->shown_page.reset();
    glFinish();
    (void)trim_heap();
    reset_peak_rss();
    state.ResumeTiming();
    Result<Page, PageBuildRefusal> page = build_page(record, text, limits);
    if (!page) {
      state.SkipWithError("the page was refused");
      return;
    }
    canvas->sync_renderer_page(*page);
    draw_until_filled(*canvas);
    vertices = page->vertex_count;
    peak = std::max(peak, status_mib("VmHWM:"));
    resident = status_mib("VmRSS:");
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["peak_MiB"] = peak;
  state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_DensePageOpened)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A frame that shows what the last one showed (a hover, a blinking cursor).
void BM_Frame2000Strokes(benchmark::State& state) {
  FullPage f = full_page_canvas(state);
  if (!f.canvas) return;
  f.canvas->sync_renderer_page(f.page);
  draw_until_filled(*f.canvas);
  for (auto _ : state) draw_frame(*f.canvas);
}
// Fixed counts where the set-up fills the full page (seconds): left to choose its count, the
// library would run the set-up again for each trial.
BENCHMARK(BM_Frame2000Strokes)->Unit(benchmark::kMillisecond)->Iterations(200);

// One pen sample per frame while a stroke is drawn on the full page; the argument is the
// page's stroke count (0: the same live stroke on an empty page, for comparison).
void BM_FrameLiveStroke2000Strokes(benchmark::State& state) {
  FullPage f = full_page_canvas(state, static_cast<int>(state.range(0)));
  if (!f.canvas) return;
  f.canvas->sync_renderer_page(f.page);
  draw_until_filled(*f.canvas);
  int i = 0;
  const StrokePoint first = pen_sample(0, 300, 1500);
  gpu::begin_live_stroke(*f.canvas, first.x, first.y, first.p, first.t);
  for (auto _ : state) {
    ++i;
    if (i % 400 == 0) gpu::begin_live_stroke(*f.canvas, first.x, first.y, first.p, first.t);
    const StrokePoint s = pen_sample(i % 400, 300, 1500);
    gpu::extend_live_stroke(*f.canvas, s.x, s.y, s.p, s.t);
    draw_frame(*f.canvas);
  }
}
// One cycle of the live stroke, 400 samples: the processor time per frame is small beside the
// driver's, so a time-based count would run thousands of frames.
BENCHMARK(BM_FrameLiveStroke2000Strokes)
    ->ArgName("strokes")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

// A stroke finished on the full page: the page synced (its buffers uploaded again) and the frame
// after it. Argument 0 as the program draws it, the new stroke added to the ink cache; 1 with
// the cache drawn whole, as every such frame was drawn before.
void BM_FrameAfterStroke2000Strokes(benchmark::State& state) {
  FullPage f = full_page_canvas(state);
  if (!f.canvas) return;
  f.canvas->sync_renderer_page(f.page);
  draw_until_filled(*f.canvas);
  const bool whole = state.range(0) != 0;
  uint64_t id = f.page.strokes.size();
  for (auto _ : state) {
    state.PauseTiming();
    ++id;
    add_stroke(f.page, dense_stroke(id, 300.0f + static_cast<float>(id % 50), 1500.0f));
    if (whole) f.canvas->gpu.ink_cache->holds.reset();
    glFinish();
    state.ResumeTiming();
    f.canvas->sync_renderer_page(f.page);
    if (whole) {
      draw_until_filled(*f.canvas);
    } else {
      draw_frame(*f.canvas);
    }
  }
  state.counters["appends"] = static_cast<double>(f.canvas->gpu.ink_cache->appends);
}
BENCHMARK(BM_FrameAfterStroke2000Strokes)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
// Drawing the whole page again takes seconds: once is enough to compare.
BENCHMARK(BM_FrameAfterStroke2000Strokes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Turning from the full page to an empty one: the first frame there, with its settling of the
// page left behind and the page budget as the frame runs them. Counted beside it: turning back,
// the page's geometry made again and uploaded (`back_ms`).
void BM_FrameLeavingFullPage(benchmark::State& state) {
  FullPage f = full_page_canvas(state);
  if (!f.canvas) return;
  PageList pages;
  pages.push_back(std::move(f.page));
  pages.push_back(dense_page(0));
  pages[1].id = 2;
  double back_ms = 0;
  f.canvas->sync_renderer_page(pages[0]);
  for (auto _ : state) {
    state.PauseTiming();
    draw_until_filled(*f.canvas);
    state.ResumeTiming();
    f.canvas->sync_renderer_page(pages[1]);
    gpu::keep_page_geometry_in_budget(*f.canvas, pages, 1);
    draw_frame(*f.canvas);
    state.PauseTiming();
    state.counters["kept_MiB"] = static_cast<double>(page_geometry_bytes(pages[0])) / (1 << 20);
    const auto t0 = std::chrono::steady_clock::now();
    f.canvas->sync_renderer_page(pages[0]);
    glFinish();
    back_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  state.counters["back_ms"] = back_ms / static_cast<double>(state.iterations());
}
// One turn: each fills the full page again and builds it back (seconds on the software renderer).
BENCHMARK(BM_FrameLeavingFullPage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A drag of 500 selected strokes as the UI thread sees it: a mouse moves about twice per frame
// of a 60 Hz display, so each iteration takes two pointer moves, applies them once and draws the
// frame. The time is the benchmark thread's (the renderer's own threads are not in it);
// `ui_per_move` is that time per pointer move, `press_ms` the frame after the press, which takes
// the dragged strokes' vertices from the buffers, and `start_ms` the first move's frame, which
// draws the dragged strokes' picture and the rest of the page once.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_SelectionDragFrame500(benchmark::State& state) {
  FullPage f = full_page_canvas(state, static_cast<int>(state.range(0)));
  if (!f.canvas) return;
  f.canvas->sync_renderer_page(f.page);
  draw_until_filled(*f.canvas);
  Selection sel;
  for (size_t i = 0; i < 500; ++i) sel.ids.push_back(f.page.strokes[i].id);
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(f.page.strokes, sel.ids), Vec2{500, 500}};
  const double pressed = thread_cpu_ms();
  gpu::follow_selection_drag(*f.canvas, f.page, sel);
  draw_frame(*f.canvas);
  state.counters["press_ms"] = thread_cpu_ms() - pressed;
  const double started = thread_cpu_ms();
  sel.pending = Vec2{501.0f, 520.0f};
  apply_selection_transform(f.page, sel);
  gpu::follow_selection_drag(*f.canvas, f.page, sel);
  draw_until_filled(*f.canvas);
  state.counters["start_ms"] = thread_cpu_ms() - started;
  float t = 1.0f;
  for (auto _ : state) {
    for (int move = 0; move < 2; ++move) {
      t += 1.0f;
      sel.pending = Vec2{500.0f + std::fmod(t, 100.0f), 520.0f};
    }
    apply_selection_transform(f.page, sel);
    gpu::follow_selection_drag(*f.canvas, f.page, sel);
    if (!gpu::canvas_shows(*f.canvas, f.page)) f.canvas->sync_renderer_page(f.page);
    draw_frame(*f.canvas);
  }
  state.counters["ui_per_move"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ink_draws"] = static_cast<double>(f.canvas->gpu.ink_cache->draws);
  state.counters["picture_draws"] =
      f.canvas->gpu.drag_picture ? static_cast<double>(f.canvas->gpu.drag_picture->target.draws) : 0.0;
}
// Argument: the strokes on the page. 2000 make a dense page, whose buffers hold coarse levels
// alone (nothing to read at the press); 500 are the page of the side-by-side script, held exact.
BENCHMARK(BM_SelectionDragFrame500)->Unit(benchmark::kMillisecond)->Iterations(40)->Arg(2000)->Arg(500);

// A page as the side-by-side notebooks have them: 200 strokes of 80 samples, random walks of
// 1.5 units a sample across an A4 page (about 510,000 strip vertices), seeded per page.
Page notebook_page(uint64_t id) {
  Page page;
  page.id = id;
  page.loaded = true;
  page.background = Background::Lined;
  const Rgba ink{0.1f, 0.1f, 0.15f, 1};
  uint32_t seed = static_cast<uint32_t>(id) * 2654435761u + 7u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (uint64_t k = 0; k < 200; ++k) {
    float x = 40.0f + 500.0f * next();
    float y = 40.0f + 760.0f * next();
    float a = 6.2832f * next();
    std::vector<StrokePoint> pts;
    std::vector<Vertex> vertices;
    for (int i = 0; i < 80; ++i) {
      const float na = a + (next() - 0.5f) * 0.6f;
      const float nx = std::clamp(x + std::cos(na) * 1.5f, 10.0f, 580.0f);
      const float ny = std::clamp(y + std::sin(na) * 1.5f, 10.0f, 830.0f);
      pts.push_back(StrokePoint{x, y, 0.005 * i, 0.6f});
      // 16 subdivisions a sample, two strip vertices each, as the stored strip has them.
      for (int j = 0; j < 16; ++j) {
        const float t = static_cast<float>(j) / 16.0f;
        const float px = x + (nx - x) * t;
        const float py = y + (ny - y) * t;
        const float ox = -std::sin(na) * 0.7f;
        const float oy = std::cos(na) * 0.7f;
        vertices.push_back(Vertex{{px - ox, py - oy}, ink});
        vertices.push_back(Vertex{{px + ox, py + oy}, ink});
      }
      a = na;
      x = nx;
      y = ny;
    }
    page.strokes.push_back(Stroke::create(id * 1000 + k + 1, std::move(pts), std::move(vertices), ink));
  }
  page.geometry_dirty = true;
  return page;
}

// A canvas of the side-by-side window (1280 × 850) showing the first of `count` notebook pages.
struct Notebook {
  std::unique_ptr<gpu::Canvas> canvas;
  PageList pages;
};

Notebook notebook_canvas(benchmark::State& state, int count) {
  Notebook n;
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (instance) {
    auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), 1280, 850);
    if (made) n.canvas = std::move(made).value();
  }
  if (!n.canvas) {
    state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
    return n;
  }
  gpu::configure_canvas_surface(*n.canvas, 1280, 850, "");
  for (int i = 0; i < count; ++i) n.pages.push_back(notebook_page(static_cast<uint64_t>(i + 1)));
  n.canvas->sync_renderer_page(n.pages[0]);
  draw_until_filled(*n.canvas);
  return n;
}

// PageDown on the notebook: the next page (loaded) made current, synced, and every frame until
// its ink is drawn whole; the pages alternate so that each turn goes to a page shown before.
// Argument 1: between turns the view stands still and the page a turn goes to is drawn ahead,
// as the program does while idle (not timed); 0: nothing is drawn ahead. The second argument is
// the geometry budget in MiB: a page it released is built again by the turn back to it, as
// go_to_page does. A page the turn goes to that was drawn ahead brings the buffers it was drawn
// from.
void BM_PageTurn(benchmark::State& state) {
  Notebook n = notebook_canvas(state, 2);
  if (!n.canvas) return;
  const bool ahead = state.range(0) != 0;
  const uint64_t budget = static_cast<uint64_t>(state.range(1)) << 20;
  size_t rebuilt = 0;
  size_t current = 0;
  int frames = 0;
  double sync_ms = 0;  // the page synced and the one left settled
  Instant clock = system_monotonic_clock().now();
  for (auto _ : state) {
    if (ahead) {
      state.PauseTiming();
      rebuild_geometry_cache(n.pages[1 - current]);
      const Page* const next[] = {&n.pages[1 - current]};
      while (gpu::draw_pages_ahead(*n.canvas, next, clock)) clock += gpu::kStillBeforeAhead;
      glFinish();
      state.ResumeTiming();
    }
    current = 1 - current;
    const auto t0 = std::chrono::steady_clock::now();
    rebuilt += n.pages[current].geometry_released ? 1 : 0;
    rebuild_geometry_cache(n.pages[current]);
    n.canvas->sync_renderer_page(n.pages[current]);
    gpu::keep_page_geometry_in_budget(*n.canvas, n.pages, current, budget);
    glFinish();
    sync_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    frames = draw_until_filled(*n.canvas);
  }
  state.counters["sync_ms"] = sync_ms / static_cast<double>(state.iterations());
  state.counters["ink_passes"] = static_cast<double>(n.canvas->gpu.ink_cache->draws);
  state.counters["frames"] = frames;
  state.counters["vertices"] = static_cast<double>(n.pages[0].vertex_count);
  state.counters["rebuilt"] = static_cast<double>(rebuilt);
}
BENCHMARK(BM_PageTurn)
    ->ArgNames({"ahead", "budget_MiB"})
    ->ArgsProduct({{0, 1}, {32, 16}})  // the program's budget, and one that holds a page only
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

// PageDown in the continuous layout (the program's default) at the opening zoom: the page
// turned to becomes current, the one left and the others reaching into the window are drawn
// around it as neighbours, and every frame until the window's ink is whole is drawn. The pages
// are loaded with their geometry made, as the program has them once the pages a turn brings
// into the window were made ready ahead. The turns go to the end of the notebook and back. As
// in the program, the pages not drawn give their geometry back after the turn's frames (the
// page left, read back from its buffers): that is counted apart (`after_ms`).
void BM_PageTurnContinuous(benchmark::State& state) {
  Notebook n = notebook_canvas(state, 6);
  if (!n.canvas) return;
  gpu::Canvas& canvas = *n.canvas;
  const PageSizeRuns runs = page_size_runs_of(n.pages);
  size_t rebuilt = 0;  // neighbours whose geometry the budget had given back
  const auto show = [&](size_t current) {
    canvas.sync_renderer_page(n.pages[current]);
    const PageStack stack = layout_pages(runs, current);
    std::vector<std::pair<Vec2, const Page*>> neighbours;
    for (const size_t i : visible_neighbour_pages(canvas.view, stack)) {
      rebuilt += n.pages[i].geometry_released ? 1 : 0;
      gpu::rebuild_page_geometry(canvas, n.pages[i]);
      neighbours.emplace_back(stack_offset(stack, i), &n.pages[i]);
    }
    gpu::prepare_neighbour_pages(canvas, neighbours);
    return neighbours.size();
  };
  show(0);
  draw_until_filled(canvas);
  gpu::keep_page_geometry_in_budget(canvas, n.pages, 0);
  double after_ms = 0;
  double sync_ms = 0;  // the page turned to synced and the neighbours prepared
  size_t current = 0;
  bool forward = true;
  int frames = 0;
  size_t shown = 0;
  for (auto _ : state) {
    if (forward ? current + 1 == n.pages.size() : current == 0) forward = !forward;
    current = forward ? current + 1 : current - 1;
    const auto s0 = std::chrono::steady_clock::now();
    shown = show(current);
    glFinish();
    sync_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
    frames = draw_until_filled(canvas);
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    gpu::keep_page_geometry_in_budget(canvas, n.pages, current);
    after_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // While the user reads, the pages the next turn brings in are made ready.
    for (const size_t i : pages_shown_after_turn(canvas.view, runs, current)) gpu::rebuild_page_geometry(canvas, n.pages[i]);
    state.ResumeTiming();
  }
  state.counters["after_ms"] = after_ms / static_cast<double>(state.iterations());
  state.counters["sync_ms"] = sync_ms / static_cast<double>(state.iterations());
  state.counters["rebuilt"] = static_cast<double>(rebuilt);
  state.counters["frames"] = frames;
  state.counters["neighbours"] = static_cast<double>(shown);
}
BENCHMARK(BM_PageTurnContinuous)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The UI thread's share of a rested PageDown in the continuous layout: the turn's frames until
// the window's ink is whole, the pages not drawn giving their geometry back, and what it does
// while the user reads (the pages the next turn brings into the window made ready, and once the
// view has stood still, their stroke buffers uploaded: argument 1; 0 leaves the upload to the
// turn). The CPU column is this thread's time; `turn_ms` is the turn until its ink is whole, in
// real time.
void BM_RestedTurnUiThread(benchmark::State& state) {
  Notebook n = notebook_canvas(state, 6);
  if (!n.canvas) return;
  gpu::Canvas& canvas = *n.canvas;
  const bool ahead = state.range(0) != 0;
  const PageSizeRuns runs = page_size_runs_of(n.pages);
  const auto show = [&](size_t current) {
    canvas.sync_renderer_page(n.pages[current]);
    const PageStack stack = layout_pages(runs, current);
    std::vector<std::pair<Vec2, const Page*>> neighbours;
    for (const size_t i : visible_neighbour_pages(canvas.view, stack)) {
      gpu::rebuild_page_geometry(canvas, n.pages[i]);
      neighbours.emplace_back(stack_offset(stack, i), &n.pages[i]);
    }
    gpu::prepare_neighbour_pages(canvas, neighbours);
  };
  Instant clock = system_monotonic_clock().now();
  const auto rest = [&](size_t current) {
    gpu::keep_page_geometry_in_budget(canvas, n.pages, current);
    std::vector<const Page*> next;
    for (const size_t i : pages_shown_after_turn(canvas.view, runs, current)) {
      gpu::rebuild_page_geometry(canvas, n.pages[i]);
      next.push_back(&n.pages[i]);
    }
    if (!ahead) return;
    while (const std::optional<Instant> at = gpu::upload_pages_ahead(canvas, next, clock)) clock = std::max(*at, clock);
    clock += gpu::kStillBeforeAhead;
  };
  show(0);
  draw_until_filled(canvas);
  rest(0);
  size_t current = 0;
  bool forward = true;
  double turn_ms = 0;
  for (auto _ : state) {
    if (forward ? current + 1 == n.pages.size() : current == 0) forward = !forward;
    current = forward ? current + 1 : current - 1;
    const auto t0 = std::chrono::steady_clock::now();
    show(current);
    draw_until_filled(canvas);
    turn_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rest(current);
  }
  state.counters["turn_ms"] = turn_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RestedTurnUiThread)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// One zoom step (the wheel's factor about the window's middle) on a notebook page: argument 0
// until the first frame that shows the step, 1 until the frame that shows it sharp.
void BM_ZoomStep(benchmark::State& state) {
  Notebook n = notebook_canvas(state, 1);
  if (!n.canvas) return;
  const bool sharp = state.range(0) != 0;
  int step = 0;
  for (auto _ : state) {
    // Each step goes to a view not shown just before (the picture of that one is kept).
    state.PauseTiming();
    n.canvas->gpu.ink_preview.reset();
    state.ResumeTiming();
    ++step;
    zoom_at(n.canvas->view, 640.0f, 425.0f, step % 2 == 1 ? 1.1f : 1.0f / 1.1f);
    gpu::update_camera(*n.canvas);
    draw_frame(*n.canvas);
    if (!sharp) state.PauseTiming();
    while (gpu::ink_cache_filling(*n.canvas)) {
      gpu::draw_owed_ink(*n.canvas);
      draw_frame(*n.canvas);
    }
    glFinish();
    if (!sharp) state.ResumeTiming();
  }
}
BENCHMARK(BM_ZoomStep)->ArgName("sharp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// One stroke of 200 samples drawn on an empty page, a frame per sample, and the frame after it
// is finished: the processor time of the whole process (the renderer's threads included).
void BM_StrokeOnEmptyPage(benchmark::State& state) {
  FullPage f = full_page_canvas(state, 0);
  if (!f.canvas) return;
  f.canvas->sync_renderer_page(f.page);
  draw_until_filled(*f.canvas);
  uint64_t id = 0;
  for (auto _ : state) {
    const StrokePoint first = pen_sample(0, 300, 300);
    gpu::begin_live_stroke(*f.canvas, first.x, first.y, first.p, first.t);
    for (int i = 1; i < 200; ++i) {
      const StrokePoint s = pen_sample(i, 300, 300);
      gpu::extend_live_stroke(*f.canvas, s.x, s.y, s.p, s.t);
      draw_frame(*f.canvas);
    }
    add_stroke(f.page, dense_stroke(++id, 300.0f, 300.0f));
    f.canvas->live = LiveStroke{};
    f.canvas->sync_renderer_page(f.page);
    draw_frame(*f.canvas);
  }
}
BENCHMARK(BM_StrokeOnEmptyPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tavrin
