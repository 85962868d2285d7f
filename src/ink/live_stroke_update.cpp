/*
 * Turns pen samples into the vertices of the stroke being drawn. A sample is projected on the snap
 * line if one is active, stored raw, filtered, and then kept as a shown point if it moved far
 * enough. Raw and filtered samples are thinned separately, so their lists can differ in length.
 * Tessellation is a separate step that rebuilds all vertices from the filtered samples.
 */
#include "ink/live_stroke_update.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/floats.h"
#include "geometry/simplify.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {

namespace {

constexpr float kMinStepSq = 0.09f;  // 0.3 units, squared
constexpr float kRulerHalfWidth = 160.0f;
constexpr float kRulerEdgeReach = 60.0f;
constexpr float kRulerHalfLength = 1360.0f;

bool finite(float v) { return std::isfinite(v); }

float distance_sq(float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  return dx * dx + dy * dy;
}

// The filter rejects a sample whose pressure is not finite and would answer with its last
// output, which before the first sample is the page corner. Clamped, the sample keeps its place.
PressurePoint filter_sample(PenFilter& filter, float x, float y, float pressure, double time) {
  const float p = finite(pressure) ? pressure : clamp_f(pressure, 0.0f, 1.0f);
  return one_euro_filter(filter, x, y, p, time);
}

// Both lists grow together, index for index: the emptiness checks read live_points, while
// tessellation reads filtered_samples.
void accept_filtered(LiveStroke& live, const PressurePoint& f, double time) {
  live.filtered_samples.push_back(StrokePoint{f.x, f.y, time, f.p});
  live.live_points.push_back(PressurePoint{f.x, f.y, clamp_f(f.p, 0.0f, 1.0f)});
}

}  // namespace

SnapLine ruler_snap(const Ruler& ruler, float width_mm, float x, float y) {
  SnapLine snap;
  if (!ruler.visible) return snap;
  // u runs along the ruler and n across it, so the two dot products below give the pen's position
  // in the ruler's own axes.
  const Vec2 u{std::cos(ruler.angle), std::sin(ruler.angle)};
  const Vec2 n{-u.y, u.x};
  const float dx = x - ruler.centre.x;
  const float dy = y - ruler.centre.y;
  const float along = dx * u.x + dy * u.y;
  const float across = dx * n.x + dy * n.y;
  // Written as a negated comparison so that a NaN position gives no snap.
  if (!(std::fabs(along) <= kRulerHalfLength)) return snap;
  float side = 0.0f;
  // The bands reach to both sides of an edge: across from 100 to 220 takes the positive edge, -220
  // to -100 the negative one.
  if (std::fabs(across - kRulerHalfWidth) <= kRulerEdgeReach) {
    side = 1.0f;
  } else if (std::fabs(across + kRulerHalfWidth) <= kRulerEdgeReach) {
    side = -1.0f;
  } else {
    return snap;
  }
  // Millimetres times 10 are page units, so a 0.5 mm pen has a half width of 2.5 and its centre
  // runs 162.5 units from the ruler's centre line.
  const float offset = width_mm * 10.0f * 0.5f + kRulerHalfWidth;
  snap.active = true;
  snap.point = Vec2{ruler.centre.x + side * offset * n.x, ruler.centre.y + side * offset * n.y};
  snap.direction = u;
  return snap;
}

// Needs a unit direction. On a line through (0, 162.5) along (1, 0), the point (30, 150) has d =
// 30 and lands on (30, 162.5).
Vec2 project_on_snap(const SnapLine& snap, float x, float y) {
  const float d = (x - snap.point.x) * snap.direction.x + (y - snap.point.y) * snap.direction.y;
  return Vec2{snap.point.x + d * snap.direction.x, snap.point.y + d * snap.direction.y};
}

void begin_live_stroke(LiveStroke& live, SnapLine& snap, const Ruler& ruler, float x, float y, float pressure,
                       double time) {
  live.clear();
  snap = ruler_snap(ruler, live.live_width_mm, x, y);
  if (snap.active) {
    const Vec2 p = project_on_snap(snap, x, y);
    x = p.x;
    y = p.y;
  }
  if (finite(x) && finite(y) && finite(pressure)) {
    live.raw_samples.push_back(StrokePoint{x, y, time, clamp_f(pressure, 0.0f, 1.0f)});
  }
  // Leaving live_points empty here is what makes the next extend_live_stroke begin again.
  if (!(finite(x) && finite(y) && std::isfinite(time))) return;
  accept_filtered(live, filter_sample(live.filter_state, x, y, pressure, time), time);
}

bool extend_live_stroke(LiveStroke& live, SnapLine& snap, const Ruler& ruler, float x, float y, float pressure,
                        double time) {
  if (live.live_points.empty()) {
    begin_live_stroke(live, snap, ruler, x, y, pressure, time);
    return true;
  }
  // The line chosen at pen-down is used, not the ruler, so moving the ruler during a stroke does
  // not bend it.
  if (snap.active) {
    const Vec2 p = project_on_snap(snap, x, y);
    x = p.x;
    y = p.y;
  }
  if (finite(x) && finite(y) && finite(pressure)) {
    const bool far_enough = live.raw_samples.empty() ||
                            distance_sq(live.raw_samples.back().x, live.raw_samples.back().y, x, y) >= kMinStepSq;
    if (far_enough) live.raw_samples.push_back(StrokePoint{x, y, time, clamp_f(pressure, 0.0f, 1.0f)});
  }
  // Filtered before the distance test, so samples too close to show still advance the filter's
  // clock and smoothing.
  const PressurePoint f = filter_sample(live.filter_state, x, y, pressure, time);
  // This reference points into live_points and must not be used after accept_filtered, whose push
  // may reallocate.
  const PressurePoint& last = live.live_points.back();
  if (!(distance_sq(last.x, last.y, f.x, f.y) >= kMinStepSq)) return false;
  accept_filtered(live, f, time);
  return true;
}

void tessellate_live_stroke(LiveStroke& live) {
  live.live_vertices.clear();
  live.live_vertex_count = 0;
  if (live.live_points.empty()) return;
  const std::vector<StrokePoint> pts = simplify_stroke_points(live.filtered_samples);
  // Corners are indices into the thinned points, so they must be found in pts and passed on
  // together with it.
  const std::vector<size_t> corners = find_corners(pts);
  const OutlineStrip strip =
      styled_outline(pts, corners, live.spline_style, live.live_width_mm * 10.0f, live.live_line_style);
  live.live_vertices.reserve(strip.size());
  for (const Vec2& p : strip) live.live_vertices.push_back(Vertex{{p.x, p.y}, live.live_colour});
  live.live_vertex_count = static_cast<uint32_t>(std::min<size_t>(live.live_vertices.size(), UINT32_MAX));
}

// A full buffer of 4096 asked for 5000 vertices grows to 10000; an empty one asked for 10 gets
// 4096.
uint64_t live_buffer_capacity(uint64_t capacity, uint64_t n) {
  if (n <= capacity) return capacity;
  return std::max(2 * n, kLiveBufferVertices);
}

}  // namespace tavrin
