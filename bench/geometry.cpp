// The geometry a finished pen stroke goes through, on a 1000-sample pressure stroke.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "ink/outline.h"
#include "geometry/points.h"
#include "geometry/simplify.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

// The program tunes its allocator at start; measure under the same heap behaviour.
const bool kAllocatorTuned = (tune_allocator(), true);

// Handwriting-like: a row of loops written left to right at 200 Hz, pressure swelling and
// easing, about 1.5 units between samples.
std::vector<StrokePoint> pen_stroke(int n) {
  std::vector<StrokePoint> pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const float s = static_cast<float>(i) * 0.02f;
    const float x = 12.0f * s + 25.0f * std::sin(s * 3.0f);
    const float y = 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f);
    const float p = 0.6f + 0.3f * std::sin(s * 1.3f);
    pts.push_back(StrokePoint{100.0f + x, 400.0f + y, 0.005 * i, p});
  }
  return pts;
}

const Rgba kInk{0.1f, 0.1f, 0.15f, 1.0f};

// The interior smoothing that finishing a stroke applies before thinning: pressures and
// positions 1/4, 1/2, 1/4 over neighbours, sharp turns (cosine below that of 65°) kept.
std::vector<StrokePoint> smooth(const std::vector<StrokePoint>& in) {
  std::vector<StrokePoint> out = in;
  for (size_t i = 1; i + 1 < in.size(); ++i) {
    const StrokePoint& a = in[i - 1];
    const StrokePoint& b = in[i];
    const StrokePoint& c = in[i + 1];
    out[i].p = std::fmin(std::fmax(0.25f * a.p + 0.5f * b.p + 0.25f * c.p, 0.0f), 1.0f);
    const float ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const float lu = ux * ux + uy * uy, lv = vx * vx + vy * vy;
    if (lu > 1e-8f && lv > 1e-8f && (ux * vx + uy * vy) / std::sqrt(lu * lv) < 0.42261824f) continue;
    out[i].x = 0.25f * a.x + 0.5f * b.x + 0.25f * c.x;
    out[i].y = 0.25f * a.y + 0.5f * b.y + 0.25f * c.y;
  }
  return out;
}

// The whole way of a pen stroke: every sample through the One Euro filter as it arrives (the
// live stroke), then at pen lift smoothing, thinning, corners, the spline fit with pressure
// widths, and the strip's render vertices.
void BM_FinishedPenStroke(benchmark::State& state) {
  const std::vector<StrokePoint> raw = pen_stroke(1000);
  const OutlineParams params = outline_params(5.0f);
  size_t vertices = 0, kept = 0;
  for (auto _ : state) {
    PenFilter filter;
    for (const StrokePoint& p : raw) benchmark::DoNotOptimize(one_euro_filter(filter, p.x, p.y, p.p, p.t));
    const std::vector<StrokePoint> pts = simplify_stroke_points(smooth(raw));
    const std::vector<size_t> corners = find_corners(pts);
    const OutlineStrip strip = spline_fit(pts, corners, params);
    const std::vector<Vertex> v = strip_to_vertices(strip, kInk);
    benchmark::DoNotOptimize(v.data());
    vertices = v.size();
    kept = pts.size();
  }
  state.counters["points_kept"] = static_cast<double>(kept);
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_FinishedPenStroke)->Unit(benchmark::kMicrosecond);

// A stored finished stroke of 1000 points built without thinning (the worst case on loading).
void BM_StrokeOutlineFinalized(benchmark::State& state) {
  const std::vector<StrokePoint> raw = pen_stroke(1000);
  size_t vertices = 0;
  for (auto _ : state) {
    const std::vector<Vertex> v = stroke_outline(raw, kInk, true, 5.0f);
    benchmark::DoNotOptimize(v.data());
    vertices = v.size();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_StrokeOutlineFinalized)->Unit(benchmark::kMicrosecond);

// A stored stroke that was never finalized: filtered, then the capless spline.
void BM_StrokeOutlineUnfinished(benchmark::State& state) {
  const std::vector<StrokePoint> raw = pen_stroke(1000);
  size_t vertices = 0;
  for (auto _ : state) {
    const std::vector<Vertex> v = stroke_outline(raw, kInk, false, 5.0f);
    benchmark::DoNotOptimize(v.data());
    vertices = v.size();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_StrokeOutlineUnfinished)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin
