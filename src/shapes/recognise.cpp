/*
 * Finds the figure a stroke stands for by trying candidates in a fixed order and returning the
 * first that passes is_accepted. recognise_shape first scores the closed fits with score_shape_fit
 * times a weight and keeps the lowest. It then tries the axis cross, the octahedron, that closed
 * fit, the polygon alone, the arrow, the L-shaped coordinate system and the line, so moving a step
 * can change the answer for the same ink. The detectors work from simplified points, the bounding
 * box or the end points, and limits written as !(x >= limit) also refuse a NaN. Nothing is kept
 * between calls.
 */
#include "shapes/recognise.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/floats.h"
#include "geometry/vec_math.h"
#include "shapes/candidates.h"
#include "shapes/fit.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kDeg = 57.29578f;
// Tangent of 25°: a segment with dx = 100 still counts as horizontal while |dy| is at most about
// 46.6.
constexpr float kTan25 = 0.46630767f;
constexpr float kInf = std::numeric_limits<float>::infinity();

float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool all_finite(const RecognizedShape& shape) {
  struct Visitor {
    bool operator()(const LineShape& s) const { return finite(s.start) && finite(s.end); }
    bool operator()(const CircleShape& s) const { return finite(s.center) && std::isfinite(s.radius); }
    bool operator()(const EllipseShape& s) const {
      return finite(s.center) && std::isfinite(s.radius_x) && std::isfinite(s.radius_y) &&
             std::isfinite(s.rotation);
    }
    bool operator()(const ArrowShape& s) const { return finite(s.start) && finite(s.end); }
    bool operator()(const RectangleShape& s) const { return all(s.corners); }
    bool operator()(const CoordinateSystemShape& s) const {
      return finite(s.origin) && finite(s.x_axis_end) && finite(s.y_axis_end) &&
             (!s.negative_ends || all(*s.negative_ends));
    }
    bool operator()(const TriangleShape& s) const { return all(s.corners); }
    bool operator()(const RhombusShape& s) const { return all(s.corners); }
    bool operator()(const PolygonShape& s) const { return all(s.vertices); }
    bool operator()(const OctahedronShape& s) const {
      return finite(s.center) && std::isfinite(s.radius_x) && std::isfinite(s.radius_y) &&
             std::isfinite(s.depth);
    }
    static bool all(std::span<const Vec2> ps) {
      for (const Vec2 p : ps) {
        if (!finite(p)) return false;
      }
      return true;
    }
  };
  // The visitor needs an overload for each alternative of the variant, so a new kind of figure
  // must be given its own finite check here.
  return std::visit(Visitor{}, shape.v);
}

// Puts an end exactly level with or exactly above the start when the direction is within 5° of
// the page axes.
Vec2 straightened_end(Vec2 start, Vec2 end) {
  // The absolute value folds up and down together, leaving 0 … 180 with 180 pointing left. From
  // (0, 0) to (100, 5) the angle is about 2.9°, so the end becomes (100, 0): it is projected onto
  // the axis, not rotated, and the length shrinks slightly.
  const float beta = std::fabs(std::atan2(end.y - start.y, end.x - start.x)) * kDeg;
  if (beta < 5.0f || std::fabs(beta - 180.0f) < 5.0f) return Vec2{end.x, start.y};
  if (std::fabs(beta - 90.0f) < 5.0f) return Vec2{start.x, end.y};
  return end;
}

// Distance of q from the line through `from` along `dir`; from `from` itself when dir is tiny.
float distance_from_line(Vec2 q, Vec2 from, Vec2 dir) {
  const float len = length(dir);
  if (len < 1e-6f) return length(q - from);
  // The cross product is the area of the parallelogram on dir and q − from; dividing by the base
  // leaves its height.
  return std::fabs(cross(dir, q - from)) / len;
}

// One closed candidate: a fit's figure and its weighted score.
struct Candidate {
  RecognizedShape shape;
  float score = 0.0f;
};

template <typename S>
void add_candidate(std::vector<Candidate>& out, std::span<const Vec2> points,
                   const std::optional<S>& fit, float weight) {
  if (!fit) return;
  RecognizedShape shape{*fit};
  const std::optional<float> score = score_shape_fit(points, shape);
  if (!score) return;
  // The score is still a length in page units. A circle 4 off on average scores 6, while a
  // rectangle 6 off scores 4 and wins.
  out.push_back(Candidate{std::move(shape), *score * weight});
}

}  // namespace

bool is_accepted(std::span<const Vec2> points, const RecognizedShape& shape) {
  // This comes before the arrow's early exit, because arrows get no other check here.
  if (!all_finite(shape)) return false;
  if (shape.is<ArrowShape>()) return true;
  const std::optional<float> error = shape_fit_error(points, shape);
  // The error is already relative to the diagonal: ink with a diagonal of 200 may be 8 off. A
  // missing error refuses the figure.
  return error && *error <= 0.04f;
}

std::optional<CoordinateSystemShape> detect_axis_cross(std::span<const Vec2> points) {
  const float diag = bbox_diagonal(points);
  // A diagonal of 300 gives a tolerance of 15; the clamp takes over below 160 and above 800.
  const float eps = clamp_f(0.05f * diag, 8.0f, 40.0f);
  const std::vector<Vec2> s = simplify_polyline(points, eps);

  // Sums for length-weighted means, so long segments settle where an axis lies. Lengths 100 at y =
  // 50 and 50 at y = 56 give (5000 + 2800) / 150 = 52.
  float hsum = 0.0f, hlen = 0.0f, vsum = 0.0f, vlen = 0.0f;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const Vec2 a = s[i - 1];
    const Vec2 b = s[i];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len = length(b - a);
    if (!(len >= 0.08f * diag)) continue;  // short segments are ignored
    if (std::fabs(dy) <= std::fabs(dx) * kTan25) {
      hsum += (a.y + b.y) / 2.0f * len;
      hlen += len;
    } else if (std::fabs(dx) <= std::fabs(dy) * kTan25) {
      vsum += (a.x + b.x) / 2.0f * len;
      vlen += len;
    } else {
      return std::nullopt;  // a long slanting segment
    }
  }
  // Both directions must occur, which also keeps the two divisions below from dividing by zero.
  if (hlen == 0.0f || vlen == 0.0f) return std::nullopt;
  const float ay = hsum / hlen;
  const float ax = vsum / vlen;

  // Half-width of the band around each axis: 24 for a diagonal of 300, never under 10.
  const float w = fmax_nan(0.08f * diag, 10.0f);
  float hmin = kInf, hmax = -kInf, vmin = kInf, vmax = -kInf;
  // This runs over the original points, not the simplified ones, so a single point outside both
  // bands refuses the cross. Points near the crossing lie in both bands and extend both spans.
  for (const Vec2 p : points) {
    const bool on_h = std::fabs(p.y - ay) <= w;
    const bool on_v = std::fabs(p.x - ax) <= w;
    if (!on_h && !on_v) return std::nullopt;
    if (on_h) {
      hmin = fmin_nan(hmin, p.x);
      hmax = fmax_nan(hmax, p.x);
    }
    if (on_v) {
      vmin = fmin_nan(vmin, p.y);
      vmax = fmax_nan(vmax, p.y);
    }
  }

  // Every arm reaches out from the crossing, absolutely and against its axis's span.
  const float m = 1.5f * w;
  // Each side must hold at least a fifth of its axis's span, which turns away T and L figures.
  // With w = 24 and a span of 300, an arm needs max(36, 60) = 60.
  const float hspan = 0.2f * (hmax - hmin);
  const float vspan = 0.2f * (vmax - vmin);
  const float arms[4][2] = {{ax - hmin, hspan}, {hmax - ax, hspan}, {ay - vmin, vspan}, {vmax - ay, vspan}};
  for (const auto& arm : arms) {
    if (!(arm[0] >= m && arm[0] >= arm[1])) return std::nullopt;
  }
  // The positive y axis ends at the smallest y, the edge detect_octahedron calls top; the left and
  // largest-y ends become the negative ends.
  return CoordinateSystemShape{Vec2{ax, ay}, Vec2{hmax, ay}, Vec2{ax, vmin}, true,
                               std::array<Vec2, 2>{Vec2{hmin, ay}, Vec2{ax, vmax}}};
}

std::optional<OctahedronShape> detect_octahedron(std::span<const Vec2> points) {
  if (points.empty()) return std::nullopt;
  const Bbox b = polyline_bounds(points);
  const float left = b[0], top = b[1], right = b[2], bottom = b[3];
  const float hx = (right - left) / 2.0f;
  const float hy = (bottom - top) / 2.0f;
  const Vec2 z{(left + right) / 2.0f, (top + bottom) / 2.0f};
  if (!(hx >= 20.0f) || !(hy >= 20.0f)) return std::nullopt;
  const float ratio = hx / hy;
  if (!(ratio >= 0.3f && ratio <= 3.0f)) return std::nullopt;

  // One flag each for the top, bottom, left, right and middle regions. With hx = hy = 100 the top
  // region is 18 deep and reaches 40 to either side of the centre. The middle one, 45 by 22 each
  // way, is missed by a bare diamond or box outline, so ink inside the outline is required.
  bool seen[5] = {false, false, false, false, false};
  for (const Vec2 p : points) {
    const float ox = std::fabs(p.x - z.x);
    const float oy = std::fabs(p.y - z.y);
    if (p.y <= top + 0.18f * hy && ox < 0.4f * hx) seen[0] = true;
    if (p.y >= bottom - 0.18f * hy && ox < 0.4f * hx) seen[1] = true;
    if (p.x <= left + 0.18f * hx && oy < 0.4f * hy) seen[2] = true;
    if (p.x >= right - 0.18f * hx && oy < 0.4f * hy) seen[3] = true;
    if (ox < 0.45f * hx && oy < 0.22f * hy) seen[4] = true;
  }
  for (const bool s : seen) {
    if (!s) return std::nullopt;
  }
  return OctahedronShape{z, hx, hy, clamp_f(0.35f * hx, 10.0f, 50.0f)};
}

std::optional<ArrowShape> detect_arrow(std::span<const Vec2> points) {
  const float total = path_length(points);
  if (!(total >= 40.0f)) return std::nullopt;
  const float eps = clamp_f(0.02f * total, 3.0f, 15.0f);
  const std::vector<Vec2> s = simplify_polyline(points, eps);
  // A head needs a barb on each side besides the two shaft ends, so fewer than four points cannot
  // form an arrow.
  if (s.size() < 4) return std::nullopt;

  // The longest segment starts the shaft; on equal lengths the later one.
  std::size_t w = 0;
  float longest = -1.0f;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const float len = length(s[i + 1] - s[i]);
    if (len >= longest) {
      longest = len;
      w = i;
    }
  }
  std::size_t u = w + 1;

  // Grow the shaft over points that continue it, forward and then backward.
  while (u + 1 < s.size()) {
    const Vec2 dir = s[u] - s[w];
    const Vec2 next = s[u + 1];
    // The next point may stray this far from the shaft's line and must still lead onward. With eps
    // = 10 and a shaft of 600 that is max(20, 30) = 30. The direction is measured again after each
    // point taken in.
    const float reach = fmax_nan(2.0f * eps, 0.05f * length(dir));
    if (!(dot(next - s[u], unit(dir)) > 0.0f) || !(distance_from_line(next, s[w], dir) <= reach)) break;
    ++u;
  }
  while (w > 0) {
    // Now dir runs from the far end u, already grown, back to w, so onward means earlier in
    // drawing order.
    const Vec2 dir = s[w] - s[u];
    const Vec2 next = s[w - 1];
    const float reach = fmax_nan(2.0f * eps, 0.05f * length(dir));
    if (!(dot(next - s[w], unit(dir)) > 0.0f) || !(distance_from_line(next, s[u], dir) <= reach)) break;
    --w;
  }

  const Vec2 S = s[w];
  const Vec2 E = s[u];
  const float shaft = length(E - S);
  if (!(shaft >= 0.4f * total)) return std::nullopt;

  std::vector<Vec2> near_s;
  std::vector<Vec2> near_e;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Points inside the shaft are skipped; the rest must lie within 0.4 of its length from an end
    // and join the nearer one, E on a tie.
    if (i >= w && i <= u) continue;
    const Vec2 p = s[i];
    const float ds = length(p - S);
    const float de = length(p - E);
    if (!(ds <= 0.4f * shaft) && !(de <= 0.4f * shaft)) return std::nullopt;
    (de <= ds ? near_e : near_s).push_back(p);
  }

  // A head at tip T: barbs on both sides of the shaft, each 10° … 80° off it. A barb outside
  // that range means the figure is not an arrow at all.
  bool broken = false;
  auto has_head = [&](Vec2 tip, Vec2 other, const std::vector<Vec2>& group) {
    bool left = false;
    bool right = false;
    // Points from the tip along the shaft; the sign of the cross product with it tells a barb's
    // side. With back = (−1, 0), a barb at (−10, 10) from the tip gives −10 and one at (−10, −10)
    // gives +10, both at 45°.
    const Vec2 back = unit(other - tip);
    for (const Vec2 p : group) {
      // Skips points where the pen came back to the tip between barbs; their angle would mean
      // little. For a shaft of 200 that is anything nearer than 16.
      if (!(length(p - tip) >= 0.08f * shaft)) continue;
      const float angle = angle_between_deg(p, tip, other);
      if (!(angle >= 10.0f && angle <= 80.0f)) {
        broken = true;
        return false;
      }
      (cross(back, p - tip) > 0.0f ? left : right) = true;
    }
    return left && right;
  };
  const bool head_e = has_head(E, S, near_e);
  const bool head_s = has_head(S, E, near_s);
  // The flag is shared by both calls, so a bad barb at one end refuses the arrow even when the
  // other end has a proper head.
  if (broken) return std::nullopt;

  ArrowShape arrow;
  if (head_s && head_e) {
    // A single head is taken only when the other end has no leftover points.
    arrow = ArrowShape{S, E, true};
  } else if (head_e && near_s.empty()) {
    arrow = ArrowShape{S, E, false};
  } else if (head_s && near_e.empty()) {
    // The stroke began at its head, so the ends are swapped to put the tip at arrow.end.
    arrow = ArrowShape{E, S, false};
  } else {
    return std::nullopt;
  }
  // Must follow the swap: only the end moves, so the tail stays where it was drawn.
  arrow.end = straightened_end(arrow.start, arrow.end);
  return arrow;
}

std::optional<CoordinateSystemShape> detect_coordinate_system(std::span<const Vec2> points) {
  const float total = path_length(points);
  // Refuses strokes that return towards their start. An L with two legs of 100 has a gap of about
  // 141 over a path of 200, well above the 60 needed.
  if (!(total >= 30.0f) || !(closing_gap(points) >= 0.3f * total)) return std::nullopt;
  const float eps = clamp_f(0.08f * total, 12.0f, 50.0f);
  const std::vector<Vec2> s = simplify_polyline(points, eps);
  // Exactly one bend may survive simplification; it becomes the origin.
  if (s.size() != 3) return std::nullopt;
  const Vec2 c = s[1];
  const Vec2 a = s[0] - c;
  const Vec2 b = s[2] - c;
  const float la = length(a);
  const float lb = length(b);
  if (!(la >= 15.0f) || !(lb >= 15.0f)) return std::nullopt;
  const Vec2 ua{a.x / la, a.y / la};
  const Vec2 ub{b.x / lb, b.y / lb};
  // Rounding can push the dot product just past ±1, where acos would give NaN; the clamp prevents
  // that.
  const float angle = std::acos(clamp_f(dot(ua, ub), -1.0f, 1.0f)) * kDeg;
  if (!(angle >= 80.0f && angle <= 100.0f)) return std::nullopt;

  // A zero component counts as positive.
  auto signed_len = [](float len, float component) { return component < 0.0f ? -len : len; };
  float x_len, y_len;
  // The first leg decides which is the x axis, a tie making it y. Each axis keeps the full length
  // of its leg, not the projection: legs (−3, −100) and (80, 2) give y_len ≈ −100.05 and x_len ≈
  // 80.02.
  if (std::fabs(a.x) > std::fabs(a.y)) {
    x_len = signed_len(la, a.x);
    y_len = signed_len(lb, b.y);
  } else {
    x_len = signed_len(lb, b.x);
    y_len = signed_len(la, a.y);
  }
  return CoordinateSystemShape{c, c + Vec2{x_len, 0.0f}, c + Vec2{0.0f, y_len}, true, std::nullopt};
}

std::optional<LineShape> detect_line(std::span<const Vec2> points) {
  if (points.empty()) return std::nullopt;
  const float total = path_length(points);
  // The length test comes first so the division never meets a zero path. A path of 100 needs its
  // ends more than 92 apart.
  if (!(total >= 10.0f) || !(closing_gap(points) / total > 0.92f)) return std::nullopt;
  return LineShape{points.front(), straightened_end(points.front(), points.back())};
}

std::optional<RecognizedShape> recognise_shape(std::span<const Vec2> points) {
  const std::size_t n = points.size();
  if (n < 2) return std::nullopt;
  const float total = path_length(points);
  const float diag = bbox_diagonal(points);

  // Closed candidates in their order; the weights make a circle need a clearly better fit and
  // favour a rectangle over a rhombus or polygon of similar fit.
  std::vector<Candidate> candidates;
  candidates.reserve(6);
  add_candidate(candidates, points, fit_circle(points), 1.5f);
  add_candidate(candidates, points, fit_ellipse(points), 1.0f);
  add_candidate(candidates, points, fit_triangle(points), 1.0f);
  add_candidate(candidates, points, fit_rectangle(points), 0.6666667f);
  add_candidate(candidates, points, fit_rhombus(points), 1.0f);
  // Kept apart from the candidates because it gets a second chance below.
  const std::optional<PolygonShape> polygon = recognise_polygon(points);
  add_candidate(candidates, points, polygon, 1.0f);

  // Points into candidates, so nothing may be added to the vector from here on.
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (!best || total_less(c.score, best->score)) best = &c;
  }
  // Judged on the weighted score and used only to hold back the octahedron. At a diagonal of 300
  // the limit is 12, which a circle meets when at most 8 off and a rectangle when about 18 off.
  const bool good = best && best->score <= 0.04f * diag;

  if (n >= 8) {
    if (diag >= 60.0f) {
      if (auto cross_axes = detect_axis_cross(points)) {
        RecognizedShape shape{std::move(*cross_axes)};
        if (is_accepted(points, shape)) return shape;
      }
    }
    if (!good && total >= 70.0f) {
      if (auto octahedron = detect_octahedron(points)) {
        RecognizedShape shape{*octahedron};
        if (is_accepted(points, shape)) return shape;
      }
    }
  }
  // is_accepted ignores the weights, so a rectangle that counted as good can still fail here, and
  // a figure that did not can still pass.
  if (best && is_accepted(points, best->shape)) return best->shape;

  // The polygon may have lost the choice to a candidate that then failed acceptance.
  if (polygon) {
    RecognizedShape shape{*polygon};
    if (is_accepted(points, shape)) return shape;
  }
  if (n >= 6) {
    if (auto arrow = detect_arrow(points)) {
      RecognizedShape shape{*arrow};
      if (is_accepted(points, shape)) return shape;  // only refuses non-finite arrows
    }
  }
  if (n >= 5) {
    if (auto axes = detect_coordinate_system(points)) {
      RecognizedShape shape{std::move(*axes)};
      if (is_accepted(points, shape)) return shape;
    }
  }
  if (auto line = detect_line(points)) {
    RecognizedShape shape{*line};
    if (is_accepted(points, shape)) return shape;
  }
  return std::nullopt;
}

std::optional<RecognizedShape> recognise_shape(std::span<const StrokePoint> points) {
  // The span below borrows this vector, which must live until the call returns.
  const std::vector<Vec2> positions = positions_of(points);
  return recognise_shape(std::span<const Vec2>(positions));
}

}  // namespace tavrin
