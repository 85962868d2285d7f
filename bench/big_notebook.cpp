// Paging through a big notebook: a generated notebook in the on-disk form (pages of 200 strokes of
// 100 samples each, about 1 MB per page file) is opened and its first pages visited as PageDown
// does it (go_to_page, then the frame's canvas steps with both budgets, vertices and records), on
// a canvas of Mesa's surfaceless EGL, in the paged and in the continuous layout. Reported: the
// heap in use (mallinfo2) and the resident set after opening, after 50, 100 and 400 pages, at
// their peak and at the end, in MiB, the pages still holding their content, and the time per
// page. The first argument is the number of pages visited (all variants share one notebook of
// 410 pages, written once): --benchmark_filter=pages:60/ runs the shorter ones only; the third
// switches the record budget off (0), to see what the pages' content alone costs; the fourth is
// the growth of resident memory beyond the live heap at which the heap is trimmed (0: never),
// reported with the number of trims; the fifth the geometry budget in MiB.
// A dense page opened: one page of 2000 or 5000 strokes of 80 samples (10 and 25 MB), read,
// built and drawn until all its ink is on the canvas; the time split into load, sync and draw,
// its resident set and heap at the end and at their peak.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/allocator.h"
#include "gpu/canvas_renderer.h"
#include "gpu/device.h"
#include "gpu/gl.h"
#include "gpu/surface.h"
#include "model/record_build.h"
#include "support/big_notebook.h"
#include "support/headless_pager.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The program tunes its allocator at start; measure under the same heap behaviour.
const bool kAllocatorTuned = (tune_allocator(), true);

constexpr double kMiB = 1024.0 * 1024.0;

// The pages of the notebook every variant pages through: 400 visited and a few beyond.
constexpr uint32_t kNotebookPages = 410;

// The generated notebook, written at its first use and removed at exit.
struct GeneratedNotebook {
  fs::path dir;
  ~GeneratedNotebook() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir.parent_path(), ec);
  }
  const fs::path* get() {
    if (!dir.empty()) return &dir;
    const fs::path root = fs::temp_directory_path() / ("tavrin-bench-big-" + std::to_string(::getpid()));
    const fs::path heft = root / "heft";
    if (!test::write_big_notebook(heft, {.pages = kNotebookPages, .strokes_per_page = 200, .samples_per_stroke = 100})) {
      return nullptr;
    }
    dir = heft;
    return &dir;
  }
};

GeneratedNotebook& notebook() {
  static GeneratedNotebook n;
  return n;
}

std::unique_ptr<gpu::Canvas> headless_canvas(std::string& why) {
  auto instance = gpu::create_instance(gpu::Platform::Surfaceless, nullptr);
  if (!instance) {
    why = instance.error();
    return nullptr;
  }
  auto made = gpu::create_canvas(std::move(instance).value(), gpu::create_offscreen_surface(), 1280, 800);
  if (!made) {
    why = made.error().text;
    return nullptr;
  }
  return std::move(made).value();
}

void BM_PageThroughBigNotebook(benchmark::State& state) {
  const auto pages = static_cast<size_t>(state.range(0));
  const bool continuous = state.range(1) != 0;
  const bool records_budget = state.range(2) != 0;
  const fs::path* dir = notebook().get();
  if (dir == nullptr) {
    state.SkipWithError("the notebook could not be written");
    return;
  }
  for (auto _ : state) {
    std::string why;
    std::unique_ptr<gpu::Canvas> canvas = headless_canvas(why);
    if (!canvas) {
      state.SkipWithError(why.c_str());
      return;
    }
    test::NoTextLayout text;
    auto opened = open_notebook(*dir, text);
    if (!opened) {
      state.SkipWithError("the notebook could not be opened");
      return;
    }
    test::HeadlessPager pager(*canvas, std::move(opened).value(), *dir);
    pager.continuous = continuous;
    // Without the record budget every page visited keeps its content, as before there was one.
    if (!records_budget) pager.record_budget = UINT64_MAX;
    pager.trim_step = static_cast<uint64_t>(state.range(3)) << 20;
    pager.budget = static_cast<uint64_t>(state.range(4)) << 20;
    pager.frame();
    const uint64_t heap_open = test::heap_in_use();
    const uint64_t rss_open = test::resident_bytes();
    uint64_t heap_peak = heap_open;
    uint64_t rss_peak = rss_open;
    const auto start = std::chrono::steady_clock::now();
    const size_t visited = std::min(pages, pager.doc.pages.size());
    for (size_t i = 1; i < visited; ++i) {
      pager.turn_to(i);
      const uint64_t rss = test::resident_bytes();
      heap_peak = std::max(heap_peak, test::heap_in_use());
      rss_peak = std::max(rss_peak, rss);
      if (i == 50 || i == 100 || i == 400) {
        state.counters["rss_after_" + std::to_string(i) + "_MiB"] = static_cast<double>(rss) / kMiB;
      }
    }
    size_t in_memory = 0;
    for (const Page& p : pager.doc.pages) in_memory += p.loaded ? 1 : 0;
    state.counters["pages_in_memory"] = static_cast<double>(in_memory);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    state.counters["heap_open_MiB"] = static_cast<double>(heap_open) / kMiB;
    state.counters["heap_peak_MiB"] = static_cast<double>(heap_peak) / kMiB;
    state.counters["heap_final_MiB"] = static_cast<double>(test::heap_in_use()) / kMiB;
    state.counters["rss_open_MiB"] = static_cast<double>(rss_open) / kMiB;
    state.counters["rss_peak_MiB"] = static_cast<double>(rss_peak) / kMiB;
    state.counters["rss_final_MiB"] = static_cast<double>(test::resident_bytes()) / kMiB;
    state.counters["ms_per_page"] = took.count() / static_cast<double>(std::max<size_t>(visited, 2) - 1);
    state.counters["neighbours"] = static_cast<double>(canvas->neighbours.size());
    state.counters["heap_trims"] = static_cast<double>(pager.trims);
  }
}
// Sized so that the whole binary ends within a minute on two cores (taskset -c 0,1): the
// software renderer draws each page in tens of milliseconds. The long run of 410 pages shows how
// the resident set grows with the pages visited; the allocator's trim step, the geometry budget
// and the record budget are compared over 60 pages against the default beside them, and the
// continuous layout over 30. A case's resident set starts from what the cases before it left:
// for figures of one case alone, run it by itself with --benchmark_filter.
BENCHMARK(BM_PageThroughBigNotebook)
    ->ArgNames({"pages", "continuous", "record_budget", "trim_step_MiB", "geometry_MiB"})
    ->Args({410, 0, 1, kHeapTrimStepBytes >> 20, kPageGeometryBudgetBytes >> 20})
    ->Args({60, 0, 1, kHeapTrimStepBytes >> 20, kPageGeometryBudgetBytes >> 20})
    ->Args({60, 0, 1, 0, kPageGeometryBudgetBytes >> 20})
    ->Args({60, 0, 1, kHeapTrimStepBytes >> 20, 16})
    ->Args({60, 0, 0, kHeapTrimStepBytes >> 20, kPageGeometryBudgetBytes >> 20})
    ->Args({30, 1, 1, kHeapTrimStepBytes >> 20, kPageGeometryBudgetBytes >> 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The geometry budget's step of one frame in a notebook of many placeholder pages, the view on
// a page in the middle with its few loaded neighbours: what it costs at any notebook length.
void BM_GeometryBudgetOfManyPages(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::string why;
  std::unique_ptr<gpu::Canvas> canvas = headless_canvas(why);
  if (!canvas) {
    state.SkipWithError(why.c_str());
    return;
  }
  // Listed pages none of which is in memory, as an opened notebook holds them.
  PageList pages;
  pages.reserve(n);
  for (size_t i = 0; i < n; ++i) pages.push_placeholder(i + 1, kA4PageSize, Background::Grid5mm, std::nullopt, false, 0);
  const size_t current = n / 2;
  for (auto _ : state) {
    gpu::keep_page_geometry_in_budget(*canvas, pages, current);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GeometryBudgetOfManyPages)->ArgName("pages")->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// What one shown page costs: the heap once its first page is loaded and drawn, less the heap
// before, beside the size of that page's file. With Mesa's software renderer the
// stroke buffers live in the same heap, so the figure counts the page's GPU copy too.
void BM_ShownPageHeap(benchmark::State& state) {
  const fs::path* dir = notebook().get();
  if (dir == nullptr) {
    state.SkipWithError("the notebook could not be written");
    return;
  }
  for (auto _ : state) {
    std::string why;
    std::unique_ptr<gpu::Canvas> canvas = headless_canvas(why);
    if (!canvas) {
      state.SkipWithError(why.c_str());
      return;
    }
    test::NoTextLayout text;
    auto opened = open_notebook(*dir, text);
    if (!opened) {
      state.SkipWithError("the notebook could not be opened");
      return;
    }
    // The notebook open and a frame drawn while its first page is not loaded yet (opening
    // leaves pages to the loader); then the page loaded and shown.
    test::HeadlessPager pager(*canvas, std::move(opened).value(), *dir);
    pager.frame();
    const uint64_t before = test::heap_in_use();
    pager.load_page(pager.doc, pager.doc.current);
    pager.frame();
    const uint64_t after = test::heap_in_use();
    // Mesa's software renderer keeps the binned scene of the page's draw until the next frame.
    pager.frame();
    const uint64_t next_frame = test::heap_in_use();
    const Page& page = pager.doc.current_page();
    uint64_t cpu_vertices = 0;
    for (const Stroke& s : page.strokes) cpu_vertices += s.vertices.capacity() * sizeof(Vertex);
    state.counters["heap_next_frame_MiB"] = (static_cast<double>(next_frame) - static_cast<double>(before)) / kMiB;
    state.counters["cpu_vertices_MiB"] = static_cast<double>(cpu_vertices) / kMiB;
    std::error_code ec;
    const auto file = fs::file_size(*dir / ("page_" + std::to_string(page.id) + ".json"), ec);
    uint64_t samples = 0;
    for (const Stroke& s : page.strokes) samples += s.points.size();
    state.counters["heap_MiB"] = static_cast<double>(after - before) / kMiB;
    state.counters["file_MiB"] = ec ? 0.0 : static_cast<double>(file) / kMiB;
    state.counters["B_per_sample"] = samples > 0 ? static_cast<double>(after - before) / static_cast<double>(samples) : 0.0;
    state.counters["gpu_MiB"] = static_cast<double>(page.vertex_count * sizeof(gpu::InkVertex)) / kMiB;
    // What the page held before its strokes left their vertices to the stroke buffers: the same
    // page with every stroke's vertices made again on the CPU.
    Page& shown = pager.doc.current_page();
    for (Stroke& s : shown.strokes) {
      if (s.vertices_released) s.vertices = stroke_render_vertices(s);
    }
    state.counters["heap_cpu_vertices_kept_MiB"] =
        (static_cast<double>(test::heap_in_use()) - static_cast<double>(before)) / kMiB;
    // The share of the driver: Mesa's software renderer keeps buffer storage in the process heap.
    canvas->stroke_meshes = gpu::StrokeMeshSet{};
    glFinish();
    state.counters["heap_without_stroke_buffers_MiB"] =
        (static_cast<double>(test::heap_in_use()) - static_cast<double>(before)) / kMiB;
  }
}
BENCHMARK(BM_ShownPageHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peak of the resident set since the last reset (VmHWM), in bytes; 0 when unknown.
uint64_t resident_peak_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Lets VmHWM start again from the present resident set.
void reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The dense page opened until all its ink is drawn, as the window shows it: the page read and
// built (load), its buffers made (sync), then frames until the ink cache holds every stroke
// (draw). Arguments: strokes and samples per stroke (80 as the side-by-side workloads).
void BM_DensePageOpen(benchmark::State& state) {
  const auto strokes = static_cast<uint32_t>(state.range(0));
  const auto samples = static_cast<uint32_t>(state.range(1));
  const fs::path root = fs::temp_directory_path() / ("tavrin-bench-dense-" + std::to_string(::getpid()));
  const fs::path dir = root / "dicht";
  if (!test::write_big_notebook(dir, {.pages = 1, .strokes_per_page = strokes, .samples_per_stroke = samples})) {
    state.SkipWithError("the notebook could not be written");
    return;
  }
  using Ms = std::chrono::duration<double, std::milli>;
  for (auto _ : state) {
    std::string why;
    std::unique_ptr<gpu::Canvas> canvas = headless_canvas(why);
    if (!canvas) {
      state.SkipWithError(why.c_str());
      break;
    }
    test::NoTextLayout text;
    auto opened = open_notebook(dir, text);  // a page this large is left to the loader
    if (!opened) {
      state.SkipWithError("the notebook could not be opened");
      break;
    }
    test::HeadlessPager pager(*canvas, std::move(opened).value(), dir);
    pager.frame();
    const uint64_t rss_before = test::resident_bytes();
    const uint64_t heap_before = test::heap_in_use();
    reset_resident_peak();
    const auto start = std::chrono::steady_clock::now();
    pager.load_page(pager.doc, pager.doc.current);
    const auto loaded = std::chrono::steady_clock::now();
    canvas->sync_renderer_page(pager.doc.current_page());
    glFinish();
    const auto synced = std::chrono::steady_clock::now();
    int frames = 0;
    do {
      pager.frame();
      gpu::draw_owed_ink(*canvas);
      glFinish();
      ++frames;
    } while (gpu::ink_cache_filling(*canvas));
    // As the program does once the frame drawn from the upload is on the screen, unless the
    // frame that completed the ink trimmed already.
    if (std::exchange(canvas->heap_trim_owed, false) && canvas->trim_when_ink_drawn) (void)trim_heap();
    const auto drawn = std::chrono::steady_clock::now();
    const Page& page = pager.doc.current_page();
    uint64_t samples_held = 0;
    for (const Stroke& s : page.strokes) samples_held += s.points.size();
    state.counters["ms_load"] = Ms(loaded - start).count();
    state.counters["ms_sync"] = Ms(synced - loaded).count();
    state.counters["ms_draw"] = Ms(drawn - synced).count();
    state.counters["ms_to_all_ink"] = Ms(drawn - start).count();
    state.counters["frames"] = frames;
    state.counters["rss_before_MiB"] = static_cast<double>(rss_before) / kMiB;
    state.counters["rss_MiB"] = static_cast<double>(test::resident_bytes()) / kMiB;
    state.counters["rss_peak_MiB"] = static_cast<double>(resident_peak_bytes()) / kMiB;
    state.counters["heap_page_MiB"] = (static_cast<double>(test::heap_in_use()) - static_cast<double>(heap_before)) / kMiB;
    state.counters["points_MiB"] = static_cast<double>(samples_held * sizeof(StrokePoint)) / kMiB;
    state.counters["records_MiB"] = static_cast<double>(page_record_bytes(page)) / kMiB;
    state.counters["gpu_vertices_MiB"] = static_cast<double>(page.vertex_count * sizeof(gpu::InkVertex)) / kMiB;
    // What the stroke buffers hold of it: the finest level of detail, and their vertices.
    const gpu::StrokeMeshSet& set = canvas->stroke_meshes;
    uint64_t held = 0;
    for (size_t i = 0; i < std::min(set.used, set.meshes.size()); ++i) {
      const gpu::StrokeMesh& m = set.meshes[i];
      held += m.capacity;
      for (const gpu::StrokeLevel& l : m.levels) held += l.capacity;
    }
    state.counters["finest_level_held"] = gpu::finest_level_held(set);
    state.counters["held_vertices_MiB"] = static_cast<double>(held * sizeof(gpu::InkVertex)) / kMiB;
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_DensePageOpen)
    ->ArgNames({"strokes", "samples"})
    ->Args({2000, 80})
    ->Args({5000, 80})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
