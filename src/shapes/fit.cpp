#include "shapes/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "base/floats.h"
#include "geometry/shape_geometry.h"
#include "geometry/vec_math.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The resampled list has 120 or 121 points; the cap only matters for an infinite path length,
// where the step is infinite too and the walk would never advance.
constexpr std::size_t kMaxResampledPoints = 256;

float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// total_order_key is its own inverse: the sign bit is unchanged, so the same mask applies.
float float_from_key(int32_t key) {
  const int32_t bits = key ^ static_cast<int32_t>(static_cast<uint32_t>(key >> 31) >> 1);
  float v;
  __builtin_memcpy(&v, &bits, sizeof v);
  return v;
}

// A step through 0 … n − 1 that visits every index once and jumps far each time: coprime to n,
// near the golden section of it.
std::size_t scattering_step(std::size_t n) {
  std::size_t step = n * 5 / 8 + 1;
  while (step > 1 && std::gcd(step, n) != 1) --step;
  return step;
}

// The k-th smallest and the k-th largest key (0-based), as a full sort would place them. The
// rectangle search asks this about a hundred times per stroke, so small k avoid sorting: a
// sorted buffer of the k + 1 most extreme keys sees every key once. The keys are visited in a
// scattered order because stroke coordinates come in long monotone runs, which would make
// nearly every key an insertion.
std::pair<int32_t, int32_t> kth_from_each_end(std::vector<int32_t>& keys, std::size_t k) {
  const std::size_t n = keys.size();
  if (k == 0) {
    const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
    return {*lo, *hi};
  }
  constexpr std::size_t kBuffer = 32;
  if (k < kBuffer && k < n) {
    int32_t small[kBuffer];
    int32_t large[kBuffer];
    const std::size_t m = k + 1;
    const std::size_t step = scattering_step(n);
    std::size_t at = 0;
    for (std::size_t i = 0; i < m; ++i) {
      small[i] = keys[at];
      at += step;
      if (at >= n) at -= n;
    }
    std::sort(small, small + m);
    std::copy(small, small + m, large);
    std::reverse(large, large + m);
    for (std::size_t i = m; i < n; ++i) {
      const int32_t x = keys[at];
      at += step;
      if (at >= n) at -= n;
      if (x < small[k]) {
        std::size_t j = k;
        while (j > 0 && small[j - 1] > x) {
          small[j] = small[j - 1];
          --j;
        }
        small[j] = x;
      }
      if (x > large[k]) {
        std::size_t j = k;
        while (j > 0 && large[j - 1] < x) {
          large[j] = large[j - 1];
          --j;
        }
        large[j] = x;
      }
    }
    return {small[k], large[k]};
  }
  const std::size_t hi_index = n - 1 - k;
  std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(k), keys.end());
  const int32_t lo = keys[k];
  if (hi_index <= k) return {lo, lo};
  std::nth_element(keys.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                   keys.begin() + static_cast<std::ptrdiff_t>(hi_index), keys.end());
  return {lo, keys[hi_index]};
}

// The squared distance whose root distance_to_segment is.
float segment_distance_sq(Vec2 q, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = length_sq(ab);
  if (len2 < 1e-9f) return length_sq(q - a);
  const float t = clamp_f(dot(q - a, ab) / len2, 0.0f, 1.0f);
  return length_sq(q - (a + ab * t));
}

// Distance from p to the closed polygon through `corners`; infinite without corners.
float distance_to_closed_polygon(Vec2 p, std::span<const Vec2> corners) {
  float best = kInf;
  const std::size_t k = corners.size();
  for (std::size_t i = 0; i < k; ++i) {
    best = fmin_nan(best, distance_to_segment(p, corners[i], corners[(i + 1) % k]));
  }
  return best;
}

float distance_to_ellipse(Vec2 p, const EllipseShape& e) {
  const Vec2 d = p - e.center;
  const float c = std::cos(e.rotation);
  const float s = std::sin(e.rotation);
  const Vec2 q{d.x * c + d.y * s, d.y * c - d.x * s};
  const Vec2 t{q.x / fmax_nan(e.radius_x, 0.001f), q.y / fmax_nan(e.radius_y, 0.001f)};
  const float tl = length(t);
  if (tl < 1e-6f) return fmin_nan(e.radius_x, e.radius_y);
  const float ql = length(q);
  // Along the ray from the centre: the ellipse point on it lies at |q| / |t|.
  return std::fabs(ql - ql / tl);
}

// Distance of p to one closed outline, or none for a shape that has no closed outline.
template <typename Fn>
bool for_outline_distance(const RecognizedShape& shape, Fn&& per_point) {
  if (const auto* c = shape.get_if<CircleShape>()) {
    per_point([c](Vec2 p) { return std::fabs(length(p - c->center) - c->radius); });
    return true;
  }
  if (const auto* e = shape.get_if<EllipseShape>()) {
    per_point([e](Vec2 p) { return distance_to_ellipse(p, *e); });
    return true;
  }
  if (const auto* r = shape.get_if<RectangleShape>()) {
    per_point([r](Vec2 p) { return distance_to_closed_polygon(p, r->corners); });
    return true;
  }
  if (const auto* r = shape.get_if<RhombusShape>()) {
    per_point([r](Vec2 p) { return distance_to_closed_polygon(p, r->corners); });
    return true;
  }
  if (const auto* t = shape.get_if<TriangleShape>()) {
    per_point([t](Vec2 p) { return distance_to_closed_polygon(p, t->corners); });
    return true;
  }
  if (const auto* g = shape.get_if<PolygonShape>()) {
    per_point([g](Vec2 p) { return distance_to_closed_polygon(p, g->vertices); });
    return true;
  }
  return false;
}

}  // namespace

float path_length(std::span<const Vec2> points) {
  float total = 0.0f;
  for (std::size_t i = 1; i < points.size(); ++i) total += length(points[i] - points[i - 1]);
  return total;
}

float closing_gap(std::span<const Vec2> points) {
  if (points.empty()) return 0.0f;
  return length(points.back() - points.front());
}

Bbox polyline_bounds(std::span<const Vec2> points) {
  if (points.empty()) return {0.0f, 0.0f, 0.0f, 0.0f};
  Bbox b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Vec2 p : points.subspan(1)) {
    b[0] = fmin_nan(b[0], p.x);
    b[1] = fmin_nan(b[1], p.y);
    b[2] = fmax_nan(b[2], p.x);
    b[3] = fmax_nan(b[3], p.y);
  }
  return b;
}

float bbox_diagonal(std::span<const Vec2> points) {
  const Bbox b = polyline_bounds(points);
  const float w = b[2] - b[0];
  const float h = b[3] - b[1];
  return std::sqrt(w * w + h * h);
}

float distance_to_segment(Vec2 q, Vec2 a, Vec2 b) { return std::sqrt(segment_distance_sq(q, a, b)); }

std::vector<Vec2> simplify_polyline(std::span<const Vec2> points, float tolerance) {
  const std::size_t n = points.size();
  if (n <= 2) return std::vector<Vec2>(points.begin(), points.end());

  // The recursion of the method, kept on an explicit stack so that a long stroke that keeps
  // every point cannot exhaust the call stack. Marking the kept points and collecting them in
  // order gives the same list as joining the halves.
  std::vector<unsigned char> keep(n, 0);
  keep[0] = 1;
  keep[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.emplace_back(0, n - 1);
  while (!spans.empty()) {
    const auto [lo, hi] = spans.back();
    spans.pop_back();
    if (hi - lo < 2) continue;
    const Vec2 a = points[lo];
    const Vec2 c = points[hi] - a;
    const float clen = length(c);
    const bool degenerate_chord = clen < 1e-6f;
    float best = -1.0f;
    std::size_t found = 0;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const Vec2 q = points[i] - a;
      const float d = degenerate_chord ? length(q) : std::fabs(cross(c, q)) / clen;
      if (d > best) {  // strict: on equal distances the earliest point stays
        best = d;
        found = i;
      }
    }
    if (found != 0 && best > tolerance) {
      keep[found] = 1;
      spans.emplace_back(found, hi);
      spans.emplace_back(lo, found);
    }
  }
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

std::vector<Vec2> resample_polyline(std::span<const Vec2> points) {
  const float total = path_length(points);
  if (points.empty() || total < 0.001f) return std::vector<Vec2>(points.begin(), points.end());
  const float step = total / 120.0f;
  std::vector<Vec2> out;
  out.reserve(122);
  out.push_back(points[0]);
  float d = 0.0f;
  for (std::size_t i = 1; i < points.size() && out.size() < kMaxResampledPoints; ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 b = points[i];
    const float g = length(b - a);
    float t = step - d;
    while (t <= g && out.size() < kMaxResampledPoints) {
      out.push_back(a + (b - a) * (t / g));
      t += step;
    }
    d = g - (t - step);
  }
  return out;
}

Extents trimmed_extents_cs(std::span<const Vec2> points, float c, float s) {
  const std::size_t n = points.size();
  if (n == 0) return {};
  std::vector<int32_t> us(n);
  std::vector<int32_t> vs(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i];
    us[i] = total_order_key(p.x * c + p.y * s);
    vs[i] = total_order_key(p.y * c - p.x * s);
  }
  const std::size_t k = n / 50;
  const auto [ulo, uhi] = kth_from_each_end(us, k);
  const auto [vlo, vhi] = kth_from_each_end(vs, k);
  return {float_from_key(ulo), float_from_key(uhi), float_from_key(vlo), float_from_key(vhi)};
}

Extents trimmed_extents(std::span<const Vec2> points, float angle_deg) {
  const float rad = angle_deg * 0.017453292f;
  return trimmed_extents_cs(points, std::cos(rad), std::sin(rad));
}

float snap_angle(float a) {
  constexpr float kTwoPi = 6.2831855f;
  // 0, π/2, π, −π, −π/2, π/4, 3π/4, −π/4, −3π/4, tried in this order.
  const float targets[] = {0.0f,       1.5707964f, 3.1415927f,  -3.1415927f, -1.5707964f,
                           0.7853982f, 2.3561945f, -0.7853982f, -2.3561945f};
  for (const float t : targets) {
    const float dist = fmin_nan(fmin_nan(std::fabs(a - t), std::fabs(a - t - kTwoPi)),
                                std::fabs(a - t + kTwoPi));
    if (dist < 0.2617994f) return t;
  }
  return a;
}

float angle_between_deg(Vec2 a, Vec2 vertex, Vec2 b) {
  const float c = clamp_f(dot(unit(a - vertex), unit(b - vertex)), -1.0f, 1.0f);
  return std::acos(c) * 57.29578f;
}

std::optional<std::vector<Vec2>> sharpest_corners(std::span<const Vec2> c, std::size_t k) {
  const std::size_t m = c.size();
  if (m < k) return std::nullopt;
  std::vector<float> key(m);
  for (std::size_t i = 0; i < m; ++i) {
    const Vec2 prev = c[(i + m - 1) % m];
    const Vec2 next = c[(i + 1) % m];
    key[i] = clamp_f(dot(unit(prev - c[i]), unit(next - c[i])), -1.0f, 1.0f);
  }
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return total_less(key[y], key[x]); });
  order.resize(k);
  std::sort(order.begin(), order.end());
  std::vector<Vec2> out;
  out.reserve(k);
  for (const std::size_t i : order) out.push_back(c[i]);
  return out;
}

std::vector<Vec2> regular_polygon_points(float start, float step, Vec2 center, float radius,
                                         std::size_t first, std::size_t end) {
  std::vector<Vec2> out;
  if (end > first) out.reserve(end - first);
  for (std::size_t i = first; i < end; ++i) {
    const float theta = start + static_cast<float>(i) * step;
    out.push_back(Vec2{center.x + radius * std::cos(theta), center.y + radius * std::sin(theta)});
  }
  return out;
}

std::optional<float> score_shape_fit(std::span<const Vec2> points, const RecognizedShape& shape) {
  if (points.empty()) return std::nullopt;
  float sum = 0.0f;
  const bool closed = for_outline_distance(shape, [&](auto dist) {
    for (const Vec2 p : points) {
      const float d = dist(p);
      sum += d * d;
    }
  });
  if (!closed) return std::nullopt;
  return std::sqrt(sum / static_cast<float>(points.size()));
}

std::optional<float> shape_fit_error(std::span<const Vec2> points, const RecognizedShape& shape) {
  if (points.empty()) return std::nullopt;
  const ShapeGeometry geometry = shape_geometry(shape, Rgba{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
  const std::vector<StrokePoint>& g = geometry.points;
  if (g.empty()) return std::nullopt;
  const float diag = bbox_diagonal(points);
  if (!(diag >= 0.001f)) return std::nullopt;  // also refuses a NaN diagonal
  std::vector<Vec2> drawn(g.size());
  for (std::size_t j = 0; j < g.size(); ++j) drawn[j] = Vec2{g[j].x, g[j].y};
  float sum = 0.0f;
  for (const Vec2 p : points) {
    // sqrt is monotonic and correctly rounded, so the root of the smallest squared distance is
    // exactly the smallest distance.
    float d2 = kInf;
    if (drawn.size() == 1) {
      d2 = length_sq(p - drawn[0]);
    } else {
      for (std::size_t j = 1; j < drawn.size(); ++j) {
        const float e = segment_distance_sq(p, drawn[j - 1], drawn[j]);
        if (e < d2) d2 = e;  // a NaN never wins, as with fmin
      }
    }
    const float d = std::sqrt(d2);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(points.size())) / diag;
}

std::vector<Vec2> positions_of(std::span<const StrokePoint> points) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const StrokePoint& p : points) out.push_back(Vec2{p.x, p.y});
  return out;
}

}  // namespace tavrin
