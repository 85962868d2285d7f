// What the canvas prepares on the processor before the driver sees anything: the vertex data of
// a page of 2000 handwritten strokes, and one update of a live stroke of 2000 samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "geometry/points.h"
#include "geometry/simplify.h"
#include "ink/live_stroke_update.h"
#include "model/page.h"
#include "render/page_render_data.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

// The program tunes its allocator at start; measure under the same heap behaviour.
const bool kAllocatorTuned = (tune_allocator(), true);

// Handwriting-like: loops written left to right at 200 Hz, about 1.5 units between samples.
StrokePoint pen_sample(int i, float x0, float y0) {
  const float s = static_cast<float>(i) * 0.02f;
  const float x = 12.0f * s + 25.0f * std::sin(s * 3.0f);
  const float y = 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f);
  const float p = 0.6f + 0.3f * std::sin(s * 1.3f);
  return StrokePoint{x0 + x, y0 + y, 0.005 * i, p};
}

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

}  // namespace
}  // namespace tavrin
