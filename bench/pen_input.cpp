// One pen pose to updated live-stroke vertices on a stroke of 2000 points: the pose's pressure
// through the curve, the sample into the live stroke, and the stroke re-tessellated, as the
// pen step does for every pose of a 120 Hz pen (target: well under 0.5 ms); and the same from
// the tablet's record through the pen's own step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ink/live_stroke_update.h"
#include "interface/more_functions.h"
#include "interface/pen_input.h"

namespace tavrin {
namespace {

void BM_PenPoseOnLongStroke(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  LiveStroke live;
  SnapLine snap;
  const Ruler ruler;
  const PressureCurve curve{1.5f, 0.1f};
  double t = 0.0;
  auto pose = [&](int i) {
    const float x = 100.0f + 1.5f * static_cast<float>(i % 4000);
    const float y = 500.0f + 80.0f * std::sin(static_cast<float>(i) * 0.05f);
    t += 1.0 / 120.0;
    return std::array<float, 3>{x, y, pressure_curve_value(curve, 0.4f + 0.3f * std::sin(i * 0.1f))};
  };
  begin_live_stroke(live, snap, ruler, 100.0f, 500.0f, 0.5f, 0.0);
  for (int i = 1; i < points; ++i) {
    const auto p = pose(i);
    extend_live_stroke(live, snap, ruler, p[0], p[1], p[2], t);
  }
  tessellate_live_stroke(live);
  const LiveStroke base = live;
  const SnapLine base_snap = snap;
  const double base_t = t;
  for (auto _ : state) {
    // Every pose lands on the same 2000-point stroke.
    state.PauseTiming();
    live = base;
    snap = base_snap;
    t = base_t;
    state.ResumeTiming();
    const auto p = pose(points);
    if (extend_live_stroke(live, snap, ruler, p[0], p[1], p[2], t)) tessellate_live_stroke(live);
    benchmark::DoNotOptimize(live.live_vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(live.live_vertices.size());
}
BENCHMARK(BM_PenPoseOnLongStroke)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same pose as a tablet record through the pen's own step first: the record becomes the
// stroke extension, which then lands on the 2000-point live stroke.
void BM_PenRecordOnLongStroke(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  LiveStroke live;
  SnapLine snap;
  const Ruler ruler;
  PenContext context;
  context.curve = PressureCurve{1.5f, 0.1f};
  PenState pen;
  pen.near = true;
  pen.touch = PenTouch::Stroke;
  std::vector<StylusButton> buttons;
  begin_live_stroke(live, snap, ruler, 100.0f, 500.0f, 0.5f, 0.0);
  double t = 0.0;
  for (int i = 1; i < points; ++i) {
    t += 1.0 / 120.0;
    extend_live_stroke(live, snap, ruler, 100.0f + 1.5f * float(i), 500.0f + 80.0f * std::sin(float(i) * 0.05f), 0.5f, t);
  }
  tessellate_live_stroke(live);
  const LiveStroke base = live;
  const SnapLine base_snap = snap;
  PenRecord pose;
  pose.kind = PenRecordKind::Pose;
  pose.x = 100.0f + 1.5f * float(points);
  pose.y = 520.0f;
  pose.raw_pressure = 0.6f;
  for (auto _ : state) {
    state.PauseTiming();
    live = base;
    snap = base_snap;
    state.ResumeTiming();
    for (const pen::Action& a : pen_record_step(pen, pose, context, buttons)) {
      if (const auto* e = std::get_if<pen::StrokeExtend>(&a)) {
        if (extend_live_stroke(live, snap, ruler, e->at.x, e->at.y, e->pressure, t + 1.0 / 120.0)) {
          tessellate_live_stroke(live);
        }
      }
    }
    benchmark::DoNotOptimize(live.live_vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(live.live_vertices.size());
}
BENCHMARK(BM_PenRecordOnLongStroke)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_PenBatchOrder(benchmark::State& state) {
  std::vector<PenRecord> batch(8);
  batch[0].kind = PenRecordKind::Down;
  for (auto _ : state) benchmark::DoNotOptimize(order_pen_batch(batch));
}
BENCHMARK(BM_PenBatchOrder);

}  // namespace
}  // namespace tavrin
