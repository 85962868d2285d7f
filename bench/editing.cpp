// The editing steps that run for every pointer position of a drag, on a full page: the eraser
// missing everything and cutting a stroke, and one frame of a selection move.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "model/document.h"
#include "editing/eraser.h"
#include "ink/outline.h"
#include "model/ports.h"
#include "editing/selection.h"
#include "model/undo.h"

namespace tavrin {
namespace {

const bool kAllocatorTuned = (tune_allocator(), true);

// A page of 2000 handwriting-like strokes of 60 points each, in 40 lines of 50 words.
Page full_page() {
  Page page;
  page.id = 1;
  page.loaded = true;
  uint64_t id = 1;
  for (int line = 0; line < 40; ++line) {
    for (int word = 0; word < 50; ++word) {
      std::vector<StrokePoint> pts;
      const float x0 = 40.0f + 40.0f * static_cast<float>(word);
      const float y0 = 100.0f + 70.0f * static_cast<float>(line);
      for (int i = 0; i < 60; ++i) {
        const float s = static_cast<float>(i) * 0.1f;
        pts.push_back(StrokePoint{x0 + 5.0f * s + 6.0f * std::sin(s * 4.0f), y0 + 12.0f * std::cos(s * 4.0f),
                                  0.005 * i, 0.6f});
      }
      const Rgba ink{0.1f, 0.1f, 0.15f, 1.0f};
      std::vector<Vertex> v = stroke_outline(pts, ink, true, 5.0f);
      page.strokes.push_back(Stroke::create(id++, std::move(pts), std::move(v), ink));
    }
  }
  return page;
}

void BM_EraseMiss(benchmark::State& state) {
  Document doc = Document::from_pages({full_page()}, 0, 5000, 2);
  const auto mode = static_cast<EraserMode>(state.range(0));
  const auto now = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Between two lines of writing: every box is tested, no stroke is hit.
    benchmark::DoNotOptimize(erase_at(doc, mode, 1000.0f, 1185.0f, 10.0f, kEraserMargin, now));
  }
}
BENCHMARK(BM_EraseMiss)->Arg(0)->Arg(3);

void BM_PartialEraseCut(benchmark::State& state) {
  Document doc = Document::from_pages({full_page()}, 0, 5000, 2);
  auto now = std::chrono::steady_clock::now();
  int64_t cuts = 0;
  for (auto _ : state) {
    cuts += erase_at(doc, EraserMode::Partial, 1015.0f, 1500.0f, 20.0f, kEraserMargin, now) ? 1 : 0;
    // The cut is undone while the clock is stopped, so every cut finds the full page of 2000
    // strokes and the whole stroke again; a second apart, each cut is an entry of its own.
    state.PauseTiming();
    (void)undo(doc);
    now += std::chrono::seconds(1);
    state.ResumeTiming();
  }
  // Each iteration must have cut the stroke: a miss would time the box tests alone.
  state.counters["cuts"] = benchmark::Counter(static_cast<double>(cuts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PartialEraseCut);

void BM_SelectionMoveFrame(benchmark::State& state) {
  Page page = full_page();
  Selection sel;
  for (size_t i = 0; i < static_cast<size_t>(state.range(0)); ++i) sel.ids.push_back(page.strokes[i].id);
  sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(page.strokes, sel.ids), Vec2{500, 500}};
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f;
    sel.pending = Vec2{500.0f + std::fmod(t, 100.0f), 520.0f};
    apply_selection_transform(page, sel);
  }
}
BENCHMARK(BM_SelectionMoveFrame)->Arg(50)->Arg(500);

}  // namespace
}  // namespace tavrin
