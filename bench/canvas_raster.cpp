// What the software rasteriser costs the user, on Mesa's surfaceless EGL (llvmpipe here) in a
// window of 1280 × 850: turning to a dense page until its ink is all drawn, one zoom step on it
// until drawn, and the start of the canvas to its first drawn frame with an empty shader cache.
// The dense page is a 1 MB page of handwriting: 200 strokes of 100 pen samples each, outlined as
// finishing a stroke outlines them (about 640,000 strip vertices).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"
#include "ink/spline.h"
#include "model/page.h"
#include "render/viewport.h"

#include "pen_samples.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const bool kAllocatorTuned = (tune_allocator(), true);

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 850;

Page dense_page(uint64_t id, int strokes = 200) {
  Page page;
  page.id = id;
  page.loaded = true;
  const Rgba ink{0.1f, 0.1f, 0.15f, 1};
  const OutlineParams params = outline_params(5.0f);
  for (int k = 0; k < strokes; ++k) {
    const float x0 = 60.0f + 100.0f * static_cast<float>(k % 20);
    const float y0 = 80.0f + 280.0f * static_cast<float>(k / 20);
    std::vector<StrokePoint> pts;
    for (int i = 0; i < 100; ++i) pts.push_back(pen_sample(i + 7 * k, x0, y0));
    std::vector<Vertex> vertices = strip_to_vertices(spline_fit(pts, find_corners(pts), params), ink);
    page.strokes.push_back(Stroke::create(static_cast<uint64_t>(k + 1), std::move(pts), std::move(vertices), ink));
  }
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  return page;
}

std::unique_ptr<gpu::Canvas> make_canvas() {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) return nullptr;
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), kWidth, kHeight);
  if (!made) return nullptr;
  std::unique_ptr<gpu::Canvas> canvas = std::move(made).value();
  gpu::configure_canvas_surface(*canvas, kWidth, kHeight, "");
  return canvas;
}

// Frames, each waited for, until the ink cache holds all of the page; how many.
int draw_until_filled(gpu::Canvas& canvas) {
  int frames = 0;
  do {
    gpu::render_frame(canvas, nullptr);
    glFinish();
    ++frames;
  } while (gpu::ink_cache_filling(canvas));
  return frames;
}

void report(benchmark::State& state, const gpu::Canvas& canvas, const Page& page, int frames) {
  state.counters["frames"] = frames;
  state.counters["vertices"] = static_cast<double>(page.vertex_count);
  state.counters["samples"] = canvas.gpu.sample_count;
}

// PageDown between two dense pages: the page made current (its buffers uploaded) and every
// frame until its ink is all on screen.
void BM_PageTurnDensePage(benchmark::State& state) {
  std::unique_ptr<gpu::Canvas> canvas = make_canvas();
  if (!canvas) return state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
  std::vector<Page> pages;
  pages.push_back(dense_page(1));
  pages.push_back(dense_page(2));
  canvas->sync_renderer_page(pages[0]);
  draw_until_filled(*canvas);
  size_t shown = 0;
  int frames = 0;
  for (auto _ : state) {
    shown = 1 - shown;
    canvas->sync_renderer_page(pages[shown]);
    frames = draw_until_filled(*canvas);
  }
  report(state, *canvas, pages[0], frames);
}
BENCHMARK(BM_PageTurnDensePage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One zoom step (in, then out again) on the dense page until it is drawn at the new zoom.
void BM_ZoomStepDensePage(benchmark::State& state) {
  std::unique_ptr<gpu::Canvas> canvas = make_canvas();
  if (!canvas) return state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
  Page page = dense_page(1);
  canvas->sync_renderer_page(page);
  draw_until_filled(*canvas);
  bool in = false;
  int frames = 0;
  for (auto _ : state) {
    in = !in;
    zoom_at(canvas->view, kWidth / 2.0f, kHeight / 2.0f, in ? 1.1f : 1.0f / 1.1f);
    gpu::update_camera(*canvas);
    frames = draw_until_filled(*canvas);
  }
  report(state, *canvas, page, frames);
}
BENCHMARK(BM_ZoomStepDensePage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

struct TempDir {
  fs::path dir;
  explicit TempDir(const std::string& what) {
    dir = fs::temp_directory_path() / ("tavrin-bench-" + what + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The canvas made (display, device, targets, pipelines) and its first frame of an empty page
// drawn, with Mesa's shader cache empty each time: argument 0 with nothing kept by the program
// either (a first start), 1 with what the program kept from the start before.
void BM_StartToFirstFrameColdShaderCache(benchmark::State& state) {
  const bool kept = state.range(0) != 0;
  TempDir root("cold-start");
  const std::string old_cache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  ::setenv("XDG_CACHE_HOME", (root.dir / "cache").c_str(), 1);
  if (kept) {
    ::setenv("MESA_SHADER_CACHE_DIR", (root.dir / "mesa-warmup").c_str(), 1);
    make_canvas();  // the program keeps its own cache; Mesa's is left behind below
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!kept) fs::remove_all(root.dir / "cache");
    const fs::path mesa = root.dir / ("mesa-" + std::to_string(run++));
    ::setenv("MESA_SHADER_CACHE_DIR", mesa.c_str(), 1);
    state.ResumeTiming();
    std::unique_ptr<gpu::Canvas> canvas = make_canvas();
    if (!canvas) return state.SkipWithError("no surfaceless EGL with OpenGL ES 3");
    Page page = dense_page(1, 0);
    canvas->sync_renderer_page(page);
    gpu::render_frame(*canvas, nullptr);
    glFinish();
    state.PauseTiming();
    canvas.reset();
    fs::remove_all(mesa);
    state.ResumeTiming();
  }
  ::unsetenv("MESA_SHADER_CACHE_DIR");
  if (old_cache.empty()) {
    ::unsetenv("XDG_CACHE_HOME");
  } else {
    ::setenv("XDG_CACHE_HOME", old_cache.c_str(), 1);
  }
}
BENCHMARK(BM_StartToFirstFrameColdShaderCache)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

}  // namespace
}  // namespace tavrin
