#include "ink/spline.h"

#include <cmath>

#include "base/floats.h"
#include "geometry/vec_math.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesPerRadian = 57.295776f;
// Knot step for coincident points (not square-rooted).
constexpr float kKnotFallback = 0.0001f;

float half_width_at(float pressure, float min_hw, float max_hw) { return min_hw + (max_hw - min_hw) * pressure; }

SplineSample make_sample(Vec2 position, Vec2 tangent, float raw_pressure, float min_hw, float max_hw) {
  SplineSample s;
  s.position = position;
  s.tangent = tangent;
  s.normal = Vec2{-tangent.y, tangent.x};
  s.pressure = clamp_f(raw_pressure, 0.0f, 1.0f);
  s.half_width = half_width_at(s.pressure, min_hw, max_hw);
  s.left = position + s.normal * s.half_width;
  s.right = position - s.normal * s.half_width;
  return s;
}

float knot_step(PressurePoint a, PressurePoint b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  return d > 0.000001f ? std::sqrt(d) : kKnotFallback;
}

// Four float lanes holding x, y, p and an unused zero. Lane-wise IEEE arithmetic gives the
// very results of the scalar formulas, a third of the divisions' cost.
typedef float Lanes __attribute__((vector_size(16)));

Lanes lanes(PressurePoint p) { return Lanes{p.x, p.y, p.p, 0.0f}; }

// One segment of the centripetal spline with its knots computed once, evaluated at many t.
// The pyramid divides by the knot differences as written: for coincident points its
// derivative then comes out exactly zero and the tangent falls back as it should.
struct CatmullRomSpan {
  Lanes p0, p1, p2, p3;
  float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
  Lanes da1, da2, da3;  // first-level derivatives, independent of u

  CatmullRomSpan(PressurePoint a, PressurePoint b, PressurePoint c, PressurePoint d)
      : p0(lanes(a)), p1(lanes(b)), p2(lanes(c)), p3(lanes(d)) {
    t1 = knot_step(a, b);
    t2 = t1 + knot_step(b, c);
    t3 = t2 + knot_step(c, d);
    da1 = (p1 - p0) / (t1 - t0);
    da2 = (p2 - p1) / (t2 - t1);
    da3 = (p3 - p2) / (t3 - t2);
  }

  SplineSample eval(float t, float min_hw, float max_hw) const {
    const float u = t1 + clamp_f(t, 0.0f, 1.0f) * (t2 - t1);
    // Barry and Goldman's pyramid, applied to x, y and p alike, with its derivative in u.
    const Lanes a1 = ((t1 - u) * p0 + (u - t0) * p1) / (t1 - t0);
    const Lanes a2 = ((t2 - u) * p1 + (u - t1) * p2) / (t2 - t1);
    const Lanes a3 = ((t3 - u) * p2 + (u - t2) * p3) / (t3 - t2);
    const Lanes b1 = ((t2 - u) * a1 + (u - t0) * a2) / (t2 - t0);
    const Lanes b2 = ((t3 - u) * a2 + (u - t1) * a3) / (t3 - t1);
    const Lanes z = ((t2 - u) * b1 + (u - t1) * b2) / (t2 - t1);

    const Lanes db1 = (a2 - a1) / (t2 - t0) + ((t2 - u) * da1 + (u - t0) * da2) / (t2 - t0);
    const Lanes db2 = (a3 - a2) / (t3 - t1) + ((t3 - u) * da2 + (u - t1) * da3) / (t3 - t1);
    const Lanes dz = (b2 - b1) / (t2 - t1) + ((t2 - u) * db1 + (u - t1) * db2) / (t2 - t1);

    Vec2 tangent{1.0f, 0.0f};
    const float dsq = dz[0] * dz[0] + dz[1] * dz[1];
    const float cx = p2[0] - p1[0];
    const float cy = p2[1] - p1[1];
    const float csq = cx * cx + cy * cy;
    if (dsq > 1e-10f) {
      const float len = std::sqrt(dsq);
      tangent = Vec2{dz[0] / len, dz[1] / len};
    } else if (csq > 1e-10f) {
      const float len = std::sqrt(csq);
      tangent = Vec2{cx / len, cy / len};
    }
    return make_sample(Vec2{z[0], z[1]}, tangent, z[2], min_hw, max_hw);
  }
};

// Mirror image of `from` through `end`, carrying the end's pressure.
PressurePoint phantom(PressurePoint end, PressurePoint from) {
  return PressurePoint{2.0f * end.x - from.x, 2.0f * end.y - from.y, end.p};
}

uint64_t samples_per_span(const OutlineParams& params) {
  return params.samples_per_span == 0 ? 1 : params.samples_per_span;
}

// Calls `emit` with each of the (n − 1)·s + 1 samples along the spline through n ≥ 2 points,
// in order; samples are streamed so that no list of them is kept.
template <typename Emit>
void sample_points(std::span<const PressurePoint> pts, const OutlineParams& params, Emit&& emit) {
  const std::size_t n = pts.size();
  const uint64_t s = samples_per_span(params);
  const float sf = static_cast<float>(s);
  const PressurePoint before = phantom(pts[0], pts[1]);
  const PressurePoint after = phantom(pts[n - 1], pts[n - 2]);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const CatmullRomSpan span(i == 0 ? before : pts[i - 1], pts[i], pts[i + 1], i + 2 < n ? pts[i + 2] : after);
    for (uint64_t j = (i == 0 ? 0 : 1); j <= s; ++j) {
      emit(span.eval(static_cast<float>(j) / sf, params.min_half_width, params.max_half_width));
    }
  }
}

// The round dot drawn for a single point: 21 centre/rim pairs.
OutlineStrip disc(PressurePoint c, const OutlineParams& params) {
  OutlineStrip out;
  out.reserve(42);
  const float r = half_width_at(clamp_f(c.p, 0.0f, 1.0f), params.min_half_width, params.max_half_width);
  for (int k = 0; k <= 20; ++k) {
    const float theta = (static_cast<float>(k) / 20.0f) * kTwoPi;
    out.push_back(Vec2{c.x, c.y});
    out.push_back(Vec2{c.x + r * std::cos(theta), c.y + r * std::sin(theta)});
  }
  return out;
}

// Steps of a two-point span: its length / 10, clamped to 2 … 8 and truncated.
int two_point_steps(PressurePoint a, PressurePoint b) {
  const float L = length(Vec2{b.x - a.x, b.y - a.y});
  return static_cast<int>(clamp_f(L / 10.0f, 2.0f, 8.0f));
}

// How many samples one span of spline_fit gives.
std::size_t span_sample_count(std::span<const PressurePoint> pts, const OutlineParams& params) {
  if (pts.size() == 1) return 1;
  if (pts.size() == 2) return static_cast<std::size_t>(two_point_steps(pts[0], pts[1])) + 1;
  return (pts.size() - 1) * samples_per_span(params) + 1;
}

// Calls `emit` with the samples of one span of spline_fit, in order.
template <typename Emit>
void sample_span(std::span<const PressurePoint> pts, const OutlineParams& params, Emit&& emit) {
  const float min_hw = params.min_half_width;
  const float max_hw = params.max_half_width;
  if (pts.size() == 1) {
    emit(make_sample(Vec2{pts[0].x, pts[0].y}, Vec2{1.0f, 0.0f}, pts[0].p, min_hw, max_hw));
    return;
  }
  if (pts.size() == 2) {
    const PressurePoint a = pts[0];
    const PressurePoint b = pts[1];
    const Vec2 d{b.x - a.x, b.y - a.y};
    const float L = length(d);
    const int m = two_point_steps(a, b);
    const Vec2 tangent = L > 0.00001f ? Vec2{d.x / L, d.y / L} : Vec2{1.0f, 0.0f};
    for (int i = 0; i <= m; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(m);
      const Vec2 pos{a.x + d.x * t, a.y + d.y * t};
      emit(make_sample(pos, tangent, a.p + (b.p - a.p) * t, min_hw, max_hw));
    }
    return;
  }
  sample_points(pts, params, emit);
}

void push_pair(OutlineStrip& out, const SplineSample& s) {
  out.push_back(s.left);
  out.push_back(s.right);
}

// Start cap: a quarter fan from the back tip P − T·h toward the first left/right pair.
void push_start_cap(OutlineStrip& out, const SplineSample& S) {
  const float h = S.half_width;
  for (int k = 0; k < 10; ++k) {
    const float theta = (static_cast<float>(k) / 10.0f) * kHalfPi;
    const Vec2 back = S.position - S.tangent * (h * std::cos(theta));
    const Vec2 side = S.normal * (h * std::sin(theta));
    out.push_back(back + side);
    out.push_back(back - side);
  }
}

// Round join: a full disc of 24 segments about the corner S, starting at the previous span's
// last right point Q.
void push_join(OutlineStrip& out, const SplineSample& S, Vec2 Q) {
  const Vec2 P = S.position;
  const float h = S.half_width;
  const float phi = std::atan2(Q.y - P.y, Q.x - P.x);
  for (int k = 0; k <= 24; ++k) {
    const float a = phi + (static_cast<float>(k) / 24.0f) * kTwoPi;
    out.push_back(P);
    out.push_back(Vec2{P.x + h * std::cos(a), P.y + h * std::sin(a)});
  }
}

// End cap: a quarter fan from the last left/right pair to the front tip P + T·h.
void push_end_cap(OutlineStrip& out, const SplineSample& E) {
  const float h = E.half_width;
  for (int k = 1; k <= 10; ++k) {
    const float theta = (1.0f - static_cast<float>(k) / 10.0f) * kHalfPi;
    const Vec2 front = E.position + E.tangent * (h * std::cos(theta));
    const Vec2 side = E.normal * (h * std::sin(theta));
    out.push_back(front + side);
    out.push_back(front - side);
  }
}

}  // namespace

OutlineParams outline_params(float width) {
  const float half = fmax_nan(width * 0.5f, 0.25f);
  OutlineParams p;
  p.samples_per_span = 16;
  p.min_half_width = fmax_nan(half * 0.5f, 0.15f);
  p.max_half_width = fmax_nan(half * 1.5f, 0.35f);
  return p;
}

PressurePoint to_pressure_point(const StrokePoint& p) { return PressurePoint{p.x, p.y, clamp_f(p.p, 0.0f, 1.0f)}; }

std::vector<std::size_t> find_corners(std::span<const StrokePoint> points) {
  std::vector<std::size_t> out;
  if (points.size() < 3) return out;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 d1{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y};
    const Vec2 d2{points[i + 1].x - points[i].x, points[i + 1].y - points[i].y};
    if (!(length(d1) >= 6.0f && length(d2) >= 6.0f)) continue;
    const float c = clamp_f(dot(unit(d1), unit(d2)), -1.0f, 1.0f);
    if (std::acos(c) * kDegreesPerRadian > 65.0f) out.push_back(i);
  }
  return out;
}

SplineSample catmull_rom_segment(PressurePoint p0, PressurePoint p1, PressurePoint p2, PressurePoint p3, float t,
                                 float min_half_width, float max_half_width) {
  return CatmullRomSpan(p0, p1, p2, p3).eval(t, min_half_width, max_half_width);
}

OutlineStrip sample_strip(std::span<const SplineSample> samples) {
  OutlineStrip out;
  out.reserve(samples.size() * 2);
  for (const SplineSample& s : samples) push_pair(out, s);
  return out;
}

OutlineStrip spline_segments(std::span<const PressurePoint> points, const OutlineParams& params) {
  if (points.empty()) return {};
  if (points.size() == 1) return disc(points[0], params);
  OutlineStrip out;
  out.reserve(2 * ((points.size() - 1) * samples_per_span(params) + 1));
  sample_points(points, params, [&](const SplineSample& s) { push_pair(out, s); });
  return out;
}

OutlineStrip spline_fit(std::span<const StrokePoint> points, std::span<const std::size_t> corners,
                        const OutlineParams& params) {
  const std::size_t n = points.size();
  if (n == 0) return {};
  if (n == 1) return disc(to_pressure_point(points[0]), params);

  std::vector<PressurePoint> pts;
  pts.reserve(n);
  for (const StrokePoint& p : points) pts.push_back(to_pressure_point(p));

  // Spans q … c at the accepted corners; neighbouring spans share their corner point.
  std::vector<std::span<const PressurePoint>> spans;
  std::size_t q = 0;
  for (const std::size_t c : corners) {
    if (q < c && c < n) {
      spans.emplace_back(pts.data() + q, c - q + 1);
      q = c;
    }
  }
  spans.emplace_back(pts.data() + q, n - q);

  std::size_t total = 20 + 20 + 50 * (spans.size() - 1);
  for (const auto& span : spans) total += 2 * span_sample_count(span, params);
  OutlineStrip out;
  out.reserve(total);

  SplineSample last;  // the latest sample emitted, across spans
  for (std::size_t si = 0; si < spans.size(); ++si) {
    bool first = true;
    sample_span(spans[si], params, [&](const SplineSample& s) {
      if (first) {
        if (si == 0) {
          push_start_cap(out, s);
        } else {
          push_join(out, s, last.right);
        }
        first = false;
      }
      push_pair(out, s);
      last = s;
    });
  }
  push_end_cap(out, last);
  return out;
}

}  // namespace tavrin
