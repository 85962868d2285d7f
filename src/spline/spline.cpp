/*
 * Turns pen points with pressure into outlines whose vertices alternate between the two sides of
 * the stroke, or between a centre and its rim. Points become samples carrying position, direction
 * and half width, and the samples become left/right pairs. spline_segments runs one smooth curve
 * through its points and adds no caps. spline_fit cuts the stroke at the given corners, samples
 * each span on its own so that the curve does not round the corner off, and joins the spans with
 * discs between two round caps. Its corner indices must refer to the same point list and ascend,
 * as those from find_corners do.
 */
#include "spline/spline.h"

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

// Linear in pressure and not clamped here, so callers clamp the pressure first.
float half_width_at(float pressure, float min_hw, float max_hw) { return min_hw + (max_hw - min_hw) * pressure; }

// The tangent must have unit length, because the normal is the tangent turned by 90 degrees and
// the offsets are scaled by the half width alone. Tangent (1, 0) gives normal (0, 1), so left lies
// at larger y.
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
  // The centripetal step is the square root of the distance: points 9 units apart lie 3 apart in
  // knots. The fallback keeps coincident points from sharing a knot, since eval divides by the
  // knot differences.
  return d > 0.000001f ? std::sqrt(d) : kKnotFallback;
}

// One segment of the centripetal spline with its knots computed once, evaluated at many t.
struct CatmullRomSpan {
  // The curve runs from p1 to p2 only; p0 and p3 shape its direction at the two ends.
  PressurePoint p0, p1, p2, p3;
  float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;

  CatmullRomSpan(PressurePoint a, PressurePoint b, PressurePoint c, PressurePoint d) : p0(a), p1(b), p2(c), p3(d) {
    t1 = knot_step(p0, p1);
    t2 = t1 + knot_step(p1, p2);
    t3 = t2 + knot_step(p2, p3);
  }

  SplineSample eval(float t, float min_hw, float max_hw) const {
    // t is mapped onto the middle knot interval: t = 0 gives p1 and t = 1 gives p2, and values
    // outside 0..1 stop at those ends.
    const float u = t1 + clamp_f(t, 0.0f, 1.0f) * (t2 - t1);
    // Barry and Goldman's pyramid, applied to x, y and p alike, with its derivative in u.
    const float a1x = ((t1 - u) * p0.x + (u - t0) * p1.x) / (t1 - t0);
    const float a1y = ((t1 - u) * p0.y + (u - t0) * p1.y) / (t1 - t0);
    const float a1p = ((t1 - u) * p0.p + (u - t0) * p1.p) / (t1 - t0);
    const float a2x = ((t2 - u) * p1.x + (u - t1) * p2.x) / (t2 - t1);
    const float a2y = ((t2 - u) * p1.y + (u - t1) * p2.y) / (t2 - t1);
    const float a2p = ((t2 - u) * p1.p + (u - t1) * p2.p) / (t2 - t1);
    const float a3x = ((t3 - u) * p2.x + (u - t2) * p3.x) / (t3 - t2);
    const float a3y = ((t3 - u) * p2.y + (u - t2) * p3.y) / (t3 - t2);
    const float a3p = ((t3 - u) * p2.p + (u - t2) * p3.p) / (t3 - t2);
    const float b1x = ((t2 - u) * a1x + (u - t0) * a2x) / (t2 - t0);
    const float b1y = ((t2 - u) * a1y + (u - t0) * a2y) / (t2 - t0);
    const float b1p = ((t2 - u) * a1p + (u - t0) * a2p) / (t2 - t0);
    const float b2x = ((t3 - u) * a2x + (u - t1) * a3x) / (t3 - t1);
    const float b2y = ((t3 - u) * a2y + (u - t1) * a3y) / (t3 - t1);
    const float b2p = ((t3 - u) * a2p + (u - t1) * a3p) / (t3 - t1);
    const float zx = ((t2 - u) * b1x + (u - t1) * b2x) / (t2 - t1);
    const float zy = ((t2 - u) * b1y + (u - t1) * b2y) / (t2 - t1);
    const float zp = ((t2 - u) * b1p + (u - t1) * b2p) / (t2 - t1);

    const float da1x = (p1.x - p0.x) / (t1 - t0);
    const float da1y = (p1.y - p0.y) / (t1 - t0);
    const float da2x = (p2.x - p1.x) / (t2 - t1);
    const float da2y = (p2.y - p1.y) / (t2 - t1);
    const float da3x = (p3.x - p2.x) / (t3 - t2);
    const float da3y = (p3.y - p2.y) / (t3 - t2);
    // Product rule at each level: the difference of the two blended points over the knot gap, plus
    // the same blend applied to their derivatives. The pressure needs no derivative, as only the
    // direction is wanted.
    const float db1x = (a2x - a1x) / (t2 - t0) + ((t2 - u) * da1x + (u - t0) * da2x) / (t2 - t0);
    const float db1y = (a2y - a1y) / (t2 - t0) + ((t2 - u) * da1y + (u - t0) * da2y) / (t2 - t0);
    const float db2x = (a3x - a2x) / (t3 - t1) + ((t3 - u) * da2x + (u - t1) * da3x) / (t3 - t1);
    const float db2y = (a3y - a2y) / (t3 - t1) + ((t3 - u) * da2y + (u - t1) * da3y) / (t3 - t1);
    const float dzx = (b2x - b1x) / (t2 - t1) + ((t2 - u) * db1x + (u - t1) * db2x) / (t2 - t1);
    const float dzy = (b2y - b1y) / (t2 - t1) + ((t2 - u) * db1y + (u - t1) * db2y) / (t2 - t1);

    // The direction falls back from the derivative to the chord p1 to p2 and then to +x, so
    // coincident points still give a unit tangent instead of a division by zero.
    Vec2 tangent{1.0f, 0.0f};
    const float dsq = dzx * dzx + dzy * dzy;
    const float cx = p2.x - p1.x;
    const float cy = p2.y - p1.y;
    const float csq = cx * cx + cy * cy;
    if (dsq > 1e-10f) {
      const float len = std::sqrt(dsq);
      tangent = Vec2{dzx / len, dzy / len};
    } else if (csq > 1e-10f) {
      const float len = std::sqrt(csq);
      tangent = Vec2{cx / len, cy / len};
    }
    return make_sample(Vec2{zx, zy}, tangent, zp, min_hw, max_hw);
  }
};

// Mirror image of `from` through `end`, carrying the end's pressure.
PressurePoint phantom(PressurePoint end, PressurePoint from) {
  // With the end at (0, 0) and its neighbour at (3, 4) the result is (-3, -4), which lets the
  // first and last spans be evaluated like inner ones.
  return PressurePoint{2.0f * end.x - from.x, 2.0f * end.y - from.y, end.p};
}

uint64_t samples_per_span(const OutlineParams& params) {
  // Zero is raised to 1 because the count is used as a divisor in sample_points.
  return params.samples_per_span == 0 ? 1 : params.samples_per_span;
}

// (n − 1)·s + 1 samples along the spline through n ≥ 2 points.
std::vector<SplineSample> sample_points(std::span<const PressurePoint> pts, const OutlineParams& params) {
  const std::size_t n = pts.size();
  const uint64_t s = samples_per_span(params);
  const float sf = static_cast<float>(s);
  std::vector<SplineSample> out;
  out.reserve((n - 1) * s + 1);
  const PressurePoint before = phantom(pts[0], pts[1]);
  const PressurePoint after = phantom(pts[n - 1], pts[n - 2]);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const CatmullRomSpan span(i == 0 ? before : pts[i - 1], pts[i], pts[i + 1], i + 2 < n ? pts[i + 2] : after);
    // Later spans skip j = 0, which would repeat the point the previous span ended on. Four points
    // at 16 samples per span give 3 · 16 + 1 = 49 samples.
    for (uint64_t j = (i == 0 ? 0 : 1); j <= s; ++j) {
      out.push_back(span.eval(static_cast<float>(j) / sf, params.min_half_width, params.max_half_width));
    }
  }
  return out;
}

// The round dot drawn for a single point: 21 centre/rim pairs.
OutlineStrip disc(PressurePoint c, const OutlineParams& params) {
  OutlineStrip out;
  out.reserve(42);
  const float r = half_width_at(clamp_f(c.p, 0.0f, 1.0f), params.min_half_width, params.max_half_width);
  // k = 20 comes back to the angle of k = 0 and closes the circle.
  for (int k = 0; k <= 20; ++k) {
    const float theta = (static_cast<float>(k) / 20.0f) * kTwoPi;
    out.push_back(Vec2{c.x, c.y});
    out.push_back(Vec2{c.x + r * std::cos(theta), c.y + r * std::sin(theta)});
  }
  return out;
}

// Samples of one span of spline_fit.
std::vector<SplineSample> sample_span(std::span<const PressurePoint> pts, const OutlineParams& params) {
  const float min_hw = params.min_half_width;
  const float max_hw = params.max_half_width;
  // A single point arises in spline_fit when the last accepted corner is also the last point of
  // the stroke.
  if (pts.size() == 1) {
    return {make_sample(Vec2{pts[0].x, pts[0].y}, Vec2{1.0f, 0.0f}, pts[0].p, min_hw, max_hw)};
  }
  if (pts.size() == 2) {
    const PressurePoint a = pts[0];
    const PressurePoint b = pts[1];
    const Vec2 d{b.x - a.x, b.y - a.y};
    const float L = length(d);
    // One step for each 10 units of length, truncated and held to 2..8: a length of 45 gives 4
    // steps and 5 samples, a length of 5 gives 2 steps.
    const int m = static_cast<int>(clamp_f(L / 10.0f, 2.0f, 8.0f));
    const Vec2 tangent = L > 0.00001f ? Vec2{d.x / L, d.y / L} : Vec2{1.0f, 0.0f};
    std::vector<SplineSample> out;
    out.reserve(m + 1);
    for (int i = 0; i <= m; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(m);
      const Vec2 pos{a.x + d.x * t, a.y + d.y * t};
      out.push_back(make_sample(pos, tangent, a.p + (b.p - a.p) * t, min_hw, max_hw));
    }
    return out;
  }
  return sample_points(pts, params);
}

void push_pair(OutlineStrip& out, const SplineSample& s) {
  out.push_back(s.left);
  out.push_back(s.right);
}

}  // namespace

OutlineParams outline_params(float width) {
  // Width 2 gives half widths from 0.5 to 1.5, so pressure 0.5 draws the nominal half width of 1.
  // The lower bounds keep thin strokes visible: width 0 gives 0.15 to 0.375.
  const float half = fmax_nan(width * 0.5f, 0.25f);
  OutlineParams p;
  p.samples_per_span = 16;
  p.min_half_width = fmax_nan(half * 0.5f, 0.15f);
  p.max_half_width = fmax_nan(half * 1.5f, 0.35f);
  return p;
}

PressurePoint to_pressure_point(const StrokePoint& p) { return PressurePoint{p.x, p.y, clamp_f(p.p, 0.0f, 1.0f)}; }

// Returns the inner points where the path turns sharply, in ascending order; the first and last
// point are never corners.
std::vector<std::size_t> find_corners(std::span<const StrokePoint> points) {
  std::vector<std::size_t> out;
  if (points.size() < 3) return out;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 d1{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y};
    const Vec2 d2{points[i + 1].x - points[i].x, points[i + 1].y - points[i].y};
    // Short edges are ignored, as jitter in them would look like sharp turns. The negated form
    // also skips NaN lengths, which fail both comparisons.
    if (!(length(d1) >= 6.0f && length(d2) >= 6.0f)) continue;
    // Rounding can push the dot product of two unit vectors just past 1, for which acos would
    // return NaN.
    const float c = clamp_f(dot(unit(d1), unit(d2)), -1.0f, 1.0f);
    // The angle is the change of direction: going straight on is 0 degrees, and a right-angled
    // bend is 90 and so a corner.
    if (std::acos(c) * kDegreesPerRadian > 65.0f) out.push_back(i);
  }
  return out;
}

SplineSample catmull_rom_segment(PressurePoint p0, PressurePoint p1, PressurePoint p2, PressurePoint p3, float t,
                                 float min_half_width, float max_half_width) {
  // Recomputes the knots on each call; sample_points builds the span once and evaluates it many
  // times.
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
  const std::vector<SplineSample> samples = sample_points(points, params);
  return sample_strip(samples);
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
  struct Bounds {
    // Both indices are inclusive, hence the + 1 in the length of the span below.
    std::size_t first, last;
  };
  std::vector<Bounds> spans;
  std::size_t q = 0;
  for (const std::size_t c : corners) {
    // Index 0, repeats, descending indices and those past the end are dropped. Ten points with
    // corners 3, 3, 7 give the spans 0..3, 3..7 and 7..9.
    if (q < c && c < n) {
      spans.push_back({q, c});
      q = c;
    }
  }
  spans.push_back({q, n - 1});

  OutlineStrip out;
  std::vector<SplineSample> prev_span;
  for (std::size_t si = 0; si < spans.size(); ++si) {
    const std::span<const PressurePoint> span_pts(pts.data() + spans[si].first, spans[si].last - spans[si].first + 1);
    std::vector<SplineSample> samples = sample_span(span_pts, params);
    if (si == 0) {
      // The two 20s are the vertices of the caps; 64 for each further span is an estimate that
      // affects allocation only.
      out.reserve(20 + 2 * samples.size() + 20 + (spans.size() - 1) * 64);
      // Start cap: a quarter fan from the back tip P − T·h toward the first left/right pair.
      const SplineSample& S = samples.front();
      const float h = S.half_width;
      // k = 0 puts both vertices on the tip. The loop stops at 9 because k = 10 would repeat the
      // first sample's own pair.
      for (int k = 0; k < 10; ++k) {
        const float theta = (static_cast<float>(k) / 10.0f) * kHalfPi;
        const Vec2 back = S.position - S.tangent * (h * std::cos(theta));
        const Vec2 side = S.normal * (h * std::sin(theta));
        out.push_back(back + side);
        out.push_back(back - side);
      }
      for (const SplineSample& s : samples) push_pair(out, s);
    } else {
      // Round join: a full disc of 24 segments about the corner, starting at the previous
      // span's last right point.
      const SplineSample& S = samples.front();
      const Vec2 P = S.position;
      const float h = S.half_width;
      const Vec2 Q = prev_span.back().right;
      // Both spans give the shared corner the same pressure and so the same half width, which puts
      // the first rim vertex on the strip's last vertex, up to rounding, and leaves no gap.
      const float phi = std::atan2(Q.y - P.y, Q.x - P.x);
      for (int k = 0; k <= 24; ++k) {
        const float a = phi + (static_cast<float>(k) / 24.0f) * kTwoPi;
        out.push_back(P);
        out.push_back(Vec2{P.x + h * std::cos(a), P.y + h * std::sin(a)});
      }
      for (const SplineSample& s : samples) push_pair(out, s);
    }
    // Kept for the next join, which starts from its last right point, and after the loop for the
    // end cap.
    prev_span = std::move(samples);
  }

  // End cap: a quarter fan from the last left/right pair to the front tip P + T·h.
  const SplineSample& E = prev_span.back();
  const float h = E.half_width;
  // Mirrors the start cap: k = 0 is left out because it would repeat the last pair, and at k = 10
  // both vertices meet on the tip.
  for (int k = 1; k <= 10; ++k) {
    const float theta = (1.0f - static_cast<float>(k) / 10.0f) * kHalfPi;
    const Vec2 front = E.position + E.tangent * (h * std::cos(theta));
    const Vec2 side = E.normal * (h * std::sin(theta));
    out.push_back(front + side);
    out.push_back(front - side);
  }
  return out;
}

}  // namespace tavrin
