// recognise_shape on strokes of 500 points: the cost of one recognition at pen rest or pen lift.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "shapes/candidates.h"
#include "shapes/recognise.h"

namespace {

using tavrin::Vec2;

// A tiny deterministic generator, so every run measures the same strokes.
struct Rng {
  uint64_t s;
  float next() {  // uniform in [-1, 1)
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0);
  }
};

constexpr double kPi = 3.14159265358979323846;

std::vector<Vec2> circle_stroke() {
  Rng rng{1};
  std::vector<Vec2> p;
  for (int i = 0; i < 500; ++i) {
    const double a = 2 * kPi * i / 499;
    p.push_back(Vec2{static_cast<float>(400 + 150 * std::cos(a)) + rng.next(),
                     static_cast<float>(400 + 150 * std::sin(a)) + rng.next()});
  }
  return p;
}

std::vector<Vec2> rectangle_stroke() {
  Rng rng{2};
  const Vec2 c[5] = {{100, 100}, {500, 100}, {500, 350}, {100, 350}, {100, 100}};
  std::vector<Vec2> p;
  for (int side = 0; side < 4; ++side) {
    const int count = (side % 2 == 0) ? 154 : 96;  // 500 points in all, evenly spaced
    for (int i = 0; i < count; ++i) {
      const float t = static_cast<float>(i) / count;
      p.push_back(Vec2{c[side].x + (c[side + 1].x - c[side].x) * t + rng.next(),
                       c[side].y + (c[side + 1].y - c[side].y) * t + rng.next()});
    }
  }
  p.push_back(c[4]);
  return p;
}

// A random walk that keeps turning and comes back near its start: every closed fit runs, none
// of them matches.
std::vector<Vec2> scribble_stroke() {
  Rng rng{9};
  std::vector<Vec2> p;
  double x = 300, y = 300, heading = 0;
  for (int i = 0; i < 500; ++i) {
    p.push_back(Vec2{static_cast<float>(x), static_cast<float>(y)});
    heading += 0.9 * rng.next();
    x += 4 * std::cos(heading);
    y += 4 * std::sin(heading);
  }
  return p;
}

void run(benchmark::State& state, const std::vector<Vec2>& stroke, bool expect_figure) {
  const auto once = tavrin::recognise_shape(std::span<const Vec2>(stroke));
  if (once.has_value() != expect_figure) {
    state.SkipWithError("the stroke was not recognised as intended");
    return;
  }
  for (auto _ : state) {
    auto shape = tavrin::recognise_shape(std::span<const Vec2>(stroke));
    benchmark::DoNotOptimize(shape);
  }
}

void BM_RecogniseCircle500(benchmark::State& state) { run(state, circle_stroke(), true); }
void BM_RecogniseRectangle500(benchmark::State& state) { run(state, rectangle_stroke(), true); }
void BM_RecogniseScribble500(benchmark::State& state) { run(state, scribble_stroke(), false); }

// The rectangle search alone, the step that dominates.
void BM_FitRectangle500(benchmark::State& state) {
  const auto stroke = rectangle_stroke();
  for (auto _ : state) {
    auto rect = tavrin::fit_rectangle(stroke);
    benchmark::DoNotOptimize(rect);
  }
}

BENCHMARK(BM_RecogniseCircle500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecogniseRectangle500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecogniseScribble500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitRectangle500)->Unit(benchmark::kMicrosecond);

}  // namespace
