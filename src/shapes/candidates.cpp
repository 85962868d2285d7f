/*
 * Turns the points of a closed stroke into a tidy circle, ellipse, triangle, rectangle, rhombus or
 * polygon, or gives nothing when the stroke does not suit the figure. The fits are independent and
 * keep no state between calls. Each passes the common gate, estimates its figure from sums over
 * the points, from a search for the smallest box or from the corners of the simplified stroke,
 * applies its limits, and then builds the result. Many limits are written as negated comparisons,
 * so that a NaN arising on the way ends in a refusal.
 */
#include "shapes/candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/floats.h"
#include "geometry/vec_math.h"
#include "shapes/fit.h"

namespace tavrin {

using namespace vecmath;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// Degrees per radian: 1.5707964 times this is 90.
constexpr float kDeg = 57.29578f;

// Twice the signed area of the triangle spanned by a and b. The sign tells to which side of a the
// vector b points, which the fits use to keep a figure from flipping over.
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// The gate every fit applies first. Written so that a NaN measure fails it.
bool passes_gate(std::span<const Vec2> points, std::size_t min_points, float min_length,
                 float max_gap_share, float* path_len) {
  // The count comes first, so the measures below are not taken of too short a list.
  if (points.size() < min_points) return false;
  const float len = path_length(points);
  if (!(len >= min_length)) return false;
  // The allowed gap grows with the stroke: at a share of 0.35, a path of length 200 may end up to
  // 70 from its start. The caller's length is set only when the whole gate is passed.
  if (!(closing_gap(points) <= max_gap_share * len)) return false;
  *path_len = len;
  return true;
}

// The list must not be empty, or the division gives NaN. The callers ensure this through the gate,
// an explicit test or the corner count.
Vec2 mean_of(std::span<const Vec2> points) {
  Vec2 sum{0.0f, 0.0f};
  for (const Vec2 p : points) sum = sum + p;
  const float n = static_cast<float>(points.size());
  return Vec2{sum.x / n, sum.y / n};
}

// Direction of v as an angle; the unit vector first, as the figures take it.
float direction_of(Vec2 v) {
  const Vec2 u = unit(v);
  return std::atan2(u.y, u.x);
}

// Median of a side's coordinates: the value at index ⌊count/2⌋ of the ascending total order.
float side_median(std::vector<float>& values) {
  // Reorders the list and needs at least one value. With an even count it takes the upper of the
  // two middle values, index 2 of 4, and does not average. A total order is used because
  // nth_element needs a consistent comparison even if a NaN is present.
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end(), [](float a, float b) { return total_less(a, b); });
  return *mid;
}

// Area of the trimmed box at `angle_deg`, remembered per angle: the search compares each
// candidate with the best so far, which would otherwise be measured again every time.
class BoxAreas {
 public:
  // Keeps only a view, so the points must outlive this object and stay unchanged, or the
  // remembered areas no longer match.
  explicit BoxAreas(std::span<const Vec2> points) : points_(points) {}

  // Looks the angle up by its exact bits, so an angle that differs only in its last digit is
  // measured anew. The rectangle search asks for about 110 different angles at most, few enough
  // for a linear scan.
  float at(float angle_deg) {
    uint32_t bits;
    __builtin_memcpy(&bits, &angle_deg, sizeof bits);
    for (const Entry& e : cache_) {
      if (e.bits == bits) return e.area;
    }
    const Extents x = trimmed_extents(points_, angle_deg);
    const float area = (x.u_hi - x.u_lo) * (x.v_hi - x.v_lo);
    cache_.push_back(Entry{bits, area});
    return area;
  }

 private:
  struct Entry {
    uint32_t bits;
    float area;
  };
  std::span<const Vec2> points_;
  std::vector<Entry> cache_;
};

}  // namespace

// Solves the least-squares circle as two linear equations for the centre, then takes the mean
// distance from that centre as the radius.
std::optional<CircleShape> fit_circle(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 8, 30.0f, 0.35f, &len)) return std::nullopt;
  const Vec2 m = mean_of(points);
  // The sums are taken relative to the mean, which makes the first-order sums vanish and leaves a
  // system of two equations.
  float suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
  for (const Vec2 p : points) {
    const float u = p.x - m.x;
    const float v = p.y - m.y;
    suu += u * u;
    svv += v * v;
    suv += u * v;
    suuu += u * u * u;
    svvv += v * v * v;
    suvv += u * v * v;
    svuu += v * u * u;
  }
  // Close to zero when the points lie on a line, where the equations have no single solution. The
  // mean then serves as the centre, and the spread test decides: points spread evenly along a line
  // have a relative spread of about 0.58 and are refused.
  const float det = suu * svv - suv * suv;
  Vec2 center = m;
  if (std::fabs(det) > 1e-5f) {
    const float a = (suuu + suvv) / 2.0f;
    const float b = (svvv + svuu) / 2.0f;
    center = m + Vec2{(svv * a - suv * b) / det, (suu * b - suv * a) / det};
  }
  const float n = static_cast<float>(points.size());
  float dsum = 0.0f;
  for (const Vec2 p : points) dsum += length(p - center);
  const float r = dsum / n;
  if (!(r >= 10.0f)) return std::nullopt;
  float var = 0.0f;
  for (const Vec2 p : points) {
    const float e = length(p - center) - r;
    var += e * e;
  }
  // Standard deviation of the distances relative to the radius: at radius 50 it must stay below
  // 11. The radius limit above also keeps this division away from zero.
  if (!(std::sqrt(var / n) / r < 0.22f)) return std::nullopt;
  return CircleShape{center, r};
}

std::optional<EllipseShape> fit_ellipse(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 8, 40.0f, 0.35f, &len)) return std::nullopt;
  const std::vector<Vec2> q = resample_polyline(points);
  if (q.empty()) return std::nullopt;
  const Vec2 m = mean_of(q);
  float sxx = 0, sxy = 0, syy = 0;
  for (const Vec2 p : q) {
    const float x = p.x - m.x;
    const float y = p.y - m.y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  // Direction of the greatest scatter, from the second moments. The halved angle lies between -90°
  // and 90°.
  float theta = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
  const float theta_deg = theta * kDeg;
  // Folds the angle into 0 to 90 so that one test finds the nearness to either page axis. For -85°
  // the remainder becomes 5, and rounding -85/90 to -1 puts the axis on -90°.
  float r = std::fmod(theta_deg, 90.0f);
  if (r < 0.0f) r += 90.0f;
  // A main axis within 8° of the page axes is put on them.
  if (r <= 8.0f || r >= 82.0f) theta = round_half_away(theta_deg / 90.0f) * kHalfPi;

  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const Extents x = trimmed_extents_cs(q, c, s);
  // Here a is the half-axis along theta and b the one across it. The trimmed extents can make b
  // the longer one although theta follows the scatter, so the order is settled only further down.
  const float a = (x.u_hi - x.u_lo) / 2.0f;
  const float b = (x.v_hi - x.v_lo) / 2.0f;
  if (!(a >= 10.0f) || !(b >= 5.0f)) return std::nullopt;
  if (!(fmin_nan(a, b) / fmax_nan(a, b) < 0.85f)) return std::nullopt;  // nearly round: a circle

  const float uc = (x.u_lo + x.u_hi) / 2.0f;
  const float vc = (x.v_lo + x.v_hi) / 2.0f;
  // The centre is the middle of the trimmed box turned back to the page, not the mean, which would
  // lean towards the denser part of the stroke.
  const Vec2 center{uc * c - vc * s, uc * s + vc * c};
  // The rotation belongs to the longer half-axis, so a swap adds a quarter turn. The result is
  // then folded into the range above -90° up to 90°: 60° with a swap becomes 150° and ends as
  // -30°, the same ellipse.
  float rotation = a < b ? theta + kHalfPi : theta;
  if (rotation > kHalfPi) {
    rotation -= kPi;
  } else if (rotation <= -kHalfPi) {
    rotation += kPi;
  }
  return EllipseShape{center, fmax_nan(a, b), fmin_nan(a, b), rotation};
}

std::optional<TriangleShape> fit_triangle(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 4, 35.0f, 0.4f, &len)) return std::nullopt;
  // The simplification tolerance is 7 % of the path within fixed bounds: a path of 300 gives 21,
  // one of 100 gives the minimum of 8.
  const float eps = clamp_f(0.07f * len, 8.0f, 50.0f);
  const std::vector<Vec2> s = simplify_polyline(points, eps);

  std::array<Vec2, 3> c{};
  // Four points whose last lies near the first are three corners and the return to the start, so
  // the last is dropped. Four points with a wider gap match no branch and are refused.
  if (s.size() == 4 && length(s[0] - s[3]) < 2.5f * eps) {
    c = {s[0], s[1], s[2]};
  } else if (s.size() == 3) {
    c = {s[0], s[1], s[2]};
  } else if (s.size() > 4) {
    const auto corners = sharpest_corners(s, 3);
    if (!corners) return std::nullopt;
    c = {(*corners)[0], (*corners)[1], (*corners)[2]};
  } else {
    return std::nullopt;
  }

  const float side01 = length(c[1] - c[0]);
  const float side12 = length(c[2] - c[1]);
  const float side20 = length(c[0] - c[2]);
  if (!(side20 >= 15.0f) || !(side01 >= 15.0f) || !(side12 >= 15.0f)) return std::nullopt;
  if (!(std::fabs(cross(c[1] - c[0], c[2] - c[0])) >= 80.0f)) return std::nullopt;
  // Entry i is the angle at corner i; the right-angle test below relies on that pairing. The
  // tidying steps are tried in order, and the first that matches decides.
  const float ang[3] = {angle_between_deg(c[2], c[0], c[1]), angle_between_deg(c[0], c[1], c[2]),
                        angle_between_deg(c[1], c[2], c[0])};
  for (const float a : ang) {
    if (!(a >= 18.0f)) return std::nullopt;
  }

  // Equilateral: all three corners within 14° of 60°.
  if (std::fabs(ang[0] - 60.0f) < 14.0f && std::fabs(ang[1] - 60.0f) < 14.0f &&
      std::fabs(ang[2] - 60.0f) < 14.0f) {
    const Vec2 g{(c[0].x + c[1].x + c[2].x) / 3.0f, (c[0].y + c[1].y + c[2].y) / 3.0f};
    const float radius = (length(c[0] - g) + length(c[1] - g) + length(c[2] - g)) / 3.0f;
    // The centre and mean radius stay, and only the direction of the first corner is snapped. The
    // others follow 120° and 240° further on, whichever way the stroke ran, so corners 1 and 2 may
    // trade places with the drawn ones.
    const float phi = snap_angle(direction_of(c[0] - g));
    const float at[3] = {phi, phi + 2.0943952f, phi + 4.1887903f};
    TriangleShape t;
    for (int i = 0; i < 3; ++i) {
      t.corners[i] = Vec2{g.x + radius * std::cos(at[i]), g.y + radius * std::sin(at[i])};
    }
    return t;
  }

  // Right-angled at the first corner within 14° of 90°.
  for (int i = 0; i < 3; ++i) {
    // Two corners can pass this, as with 78°, 80° and 22°; the one with the lower index is then
    // taken as the right angle.
    if (!(std::fabs(ang[i] - 90.0f) < 14.0f)) continue;
    const int ni = (i + 1) % 3;
    const int qi = (i + 2) % 3;
    const Vec2 P = c[i];
    const Vec2 N = c[ni];
    const Vec2 Q = c[qi];
    const float l1 = length(N - P);
    // The right-angled corner stays where it was drawn. The first leg turns to the snapped
    // direction, the second is set perpendicular to it, and both keep their lengths.
    const float alpha = snap_angle(std::atan2(N.y - P.y, N.x - P.x));
    const Vec2 d{l1 * std::cos(alpha), l1 * std::sin(alpha)};
    const float l2 = length(Q - P);
    // The second leg turns to the side where Q lay; a NaN side counts as negative.
    const float sigma = cross(d, Q - P) >= 0.0f ? 1.0f : -1.0f;
    TriangleShape t;
    t.corners[i] = P;
    t.corners[ni] = P + d;
    t.corners[qi] = P + unit(Vec2{sigma * -d.y, sigma * d.x}) * l2;
    return t;
  }

  // Isosceles: two sides within 12 % of the longer one.
  struct Pair {
    float s1, s2;
    int apex, base1, base2;
  };
  // Each entry names two sides, the corner they share as the apex, and the two ends of the base.
  const Pair pairs[3] = {{side01, side20, 0, 1, 2}, {side01, side12, 1, 0, 2}, {side12, side20, 2, 0, 1}};
  for (const Pair& pr : pairs) {
    // With a longer side of 100, the other must be longer than 88.
    if (!(std::fabs(pr.s1 - pr.s2) < 0.12f * fmax_nan(pr.s1, pr.s2))) continue;
    const Vec2 b1 = c[pr.base1];
    const Vec2 b2 = c[pr.base2];
    const Vec2 mid = (b1 + b2) * 0.5f;
    const Vec2 a = c[pr.apex] - mid;
    // The apex and the middle of the base stay; the base is turned perpendicular to the line
    // joining them, which makes both sides equal. The direction depends on the apex alone, so the
    // two base corners may trade places, with the same outline.
    const Vec2 p = unit(Vec2{-a.y, a.x});
    const float h = (length(b1 - mid) + length(b2 - mid)) / 2.0f;
    TriangleShape t;
    t.corners = c;
    t.corners[pr.base1] = mid + p * h;
    t.corners[pr.base2] = mid - p * h;
    return t;
  }
  // A triangle with none of these traits keeps the corners as found.
  return TriangleShape{c};
}

std::optional<RectangleShape> fit_rectangle(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 8, 40.0f, 0.35f, &len)) return std::nullopt;

  // The smallest trimmed box: whole degrees first, then tenths around the best.
  BoxAreas area(points);
  // A box repeats after a quarter turn, so 0° to 89° covers all directions. The strict comparison
  // keeps the smaller angle when areas are equal.
  float best = 0.0f;
  for (int deg = 1; deg <= 89; ++deg) {
    const float phi = static_cast<float>(deg);
    if (total_less(area.at(phi), area.at(best))) best = phi;
  }
  // The fine search runs from one degree below the best to one above: for 30° it tries 29, then
  // 29.1 to 30.9, then 31. It can therefore leave the range at either end, for instance at -0.4.
  float fine = best - 1.0f;
  for (int k = -9; k <= 9; ++k) {
    const float cand = best + static_cast<float>(k) * 0.1f;
    if (total_less(area.at(cand), area.at(fine))) fine = cand;
  }
  if (total_less(area.at(best + 1.0f), area.at(fine))) fine = best + 1.0f;

  // Folding turns -0.4 into 89.6, which counts as upright. An angle of 84 may become 0 as well,
  // because that box is the same as one tilted by -6°.
  float r = std::fmod(fine, 90.0f);
  if (r < 0.0f) r += 90.0f;
  const float phi = (r >= 80.0f || r <= 10.0f) ? 0.0f : fine;  // near-upright boxes stand upright

  // Measured again, since the angle may just have been set to 0.
  const Extents x = trimmed_extents(points, phi);
  const float c = std::cos(phi * 0.017453292f);
  const float s = std::sin(phi * 0.017453292f);

  // Each point votes for the nearest side; each side moves to the median of its votes.
  std::vector<float> side[4];
  for (const Vec2 p : points) {
    const float u = p.x * c + p.y * s;
    const float v = p.y * c - p.x * s;
    const float dist[4] = {std::fabs(u - x.u_lo), std::fabs(u - x.u_hi), std::fabs(v - x.v_lo),
                           std::fabs(v - x.v_hi)};
    int nearest = 0;
    for (int i = 1; i < 4; ++i) {
      // On equal distances the earlier side wins, in the order low u, high u, low v, high v.
      if (dist[i] < dist[nearest]) nearest = i;
    }
    side[nearest].push_back(nearest < 2 ? u : v);
  }
  const float extent[4] = {x.u_lo, x.u_hi, x.v_lo, x.v_hi};
  float moved[4];
  // A side without votes keeps its trimmed extent; a median needs at least one value.
  for (int i = 0; i < 4; ++i) moved[i] = side[i].empty() ? extent[i] : side_median(side[i]);
  const float uL = moved[0], uH = moved[1], vL = moved[2], vH = moved[3];

  auto back = [&](float u, float v) { return Vec2{u * c - v * s, u * s + v * c}; };
  // The corners run round the outline, so 0 and 2 are opposite and give the diagonal used below.
  RectangleShape rect{{back(uL, vL), back(uH, vL), back(uH, vH), back(uL, vH)}};

  // A rounded blob has no ink in its corners.
  const float reach = 0.15f * fmin_nan(std::fabs(uH - uL), std::fabs(vH - vL));
  for (const Vec2 corner : rect.corners) {
    float nearest = std::numeric_limits<float>::infinity();
    // Each corner must have a stroke point within 15 % of the shorter side: within 15 for a box of
    // 200 by 100.
    for (const Vec2 p : points) nearest = fmin_nan(nearest, length(p - corner));
    if (!(nearest <= reach)) return std::nullopt;
  }
  const std::optional<float> score = score_shape_fit(points, rect);
  if (!score || !(*score <= 0.05f * length(rect.corners[2] - rect.corners[0]))) return std::nullopt;
  return rect;
}

std::optional<RhombusShape> fit_rhombus(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 4, 40.0f, 0.35f, &len)) return std::nullopt;
  const float eps = clamp_f(0.05f * len, 8.0f, 45.0f);
  const std::vector<Vec2> s = simplify_polyline(points, eps);

  std::array<Vec2, 4> c{};
  // Four points are taken as the corners even if the last side was not quite closed. A fifth point
  // near the first is only the return to the start.
  if (s.size() == 4) {
    c = {s[0], s[1], s[2], s[3]};
  } else if (s.size() == 5 && length(s[0] - s[4]) < 2.5f * eps) {
    c = {s[0], s[1], s[2], s[3]};
  } else if (s.size() >= 5) {
    const auto corners = sharpest_corners(s, 4);
    if (!corners) return std::nullopt;
    c = {(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]};
  } else {
    return std::nullopt;
  }

  const float sides[4] = {length(c[1] - c[0]), length(c[2] - c[1]), length(c[3] - c[2]),
                          length(c[0] - c[3])};
  const float a = (sides[0] + sides[1] + sides[2] + sides[3]) / 4.0f;
  if (!(a >= 15.0f)) return std::nullopt;
  float worst = 0.0f;
  for (const float side : sides) worst = fmax_nan(worst, std::fabs(side - a));
  // With a mean side of 100, each side must lie between 72 and 128.
  if (!(worst / a <= 0.28f)) return std::nullopt;

  // The corners are in drawing order, so 0 and 2, and 1 and 3, are opposite.
  const Vec2 d1 = c[2] - c[0];
  const Vec2 d2 = c[3] - c[1];
  const float l1 = length(d1);
  const float l2 = length(d2);
  if (!(l1 >= 10.0f) || !(l2 >= 10.0f)) return std::nullopt;
  // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
  const float between = std::acos(clamp_f(dot(unit(d1), unit(d2)), -1.0f, 1.0f)) * kDeg;
  if (!(between >= 65.0f && between <= 115.0f)) return std::nullopt;

  const Vec2 o{(c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f, (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f};
  // The first diagonal is snapped and the second set at right angles to it, both centred on the
  // mean corner with their lengths kept. That makes the sides equal: diagonals of 60 and 80 give
  // sides of 50.
  const float alpha = snap_angle(direction_of(d1));
  const Vec2 e{std::cos(alpha), std::sin(alpha)};
  const float sigma = cross(e, d2) >= 0.0f ? 1.0f : -1.0f;
  const Vec2 h1 = e * (l1 / 2.0f);
  const Vec2 h2 = Vec2{sigma * -std::sin(alpha), sigma * std::cos(alpha)} * (l2 / 2.0f);
  return RhombusShape{{o - h1, o - h2, o + h1, o + h2}};
}

std::optional<PolygonShape> recognise_polygon(std::span<const Vec2> points) {
  float len = 0.0f;
  if (!passes_gate(points, 6, 50.0f, 0.35f, &len)) return std::nullopt;
  const float eps = clamp_f(0.04f * len, 6.0f, 30.0f);
  std::vector<Vec2> corners = simplify_polyline(points, eps);
  // An end that returns close to the start would count as an extra corner.
  if (corners.size() > 1 && length(corners.front() - corners.back()) < 2.0f * eps) corners.pop_back();

  // Prune flat corners and corners too close to the next. A removal changes only the turns of
  // its two neighbours, so the corners before them, already found to stay, are not looked at
  // again; that gives the same result as starting each scan from the first corner.
  std::size_t start = 0;
  while (corners.size() > 3) {
    const std::size_t k = corners.size();
    // The value k means that no corner was removed in this pass, which ends the loop.
    std::size_t removed = k;
    for (std::size_t i = start; i < k; ++i) {
      // Adding k before subtracting keeps the unsigned index from wrapping below zero at the first
      // corner.
      const Vec2 prev = corners[(i + k - 1) % k];
      const Vec2 v = corners[i];
      const Vec2 next = corners[(i + 1) % k];
      const Vec2 in = v - prev;
      const Vec2 out = next - v;
      const float turn = std::fabs(std::atan2(cross(in, out), dot(in, out)));
      // The limit is 20° in radians. Of two corners closer than the tolerance, the earlier one
      // goes.
      if (turn < 0.34906584f || length(out) < eps) {
        removed = i;
        break;
      }
    }
    if (removed == k) break;
    corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(removed));
    // Removing the last corner changes the first corner's predecessor.
    start = (removed == k - 1 || removed == 0) ? 0 : removed - 1;
  }
  const std::size_t k = corners.size();
  // Seven corners are refused along with three, four and more than eight.
  if (k != 5 && k != 6 && k != 8) return std::nullopt;

  // The ink must turn at the corners, not all along.
  if (!(len >= 0.001f)) return std::nullopt;
  const std::vector<Vec2> q = resample_polyline(points);
  if (q.size() < 8) return std::nullopt;
  const float near = 0.03f * len;
  float total = 0.0f;
  float at_corners = 0.0f;
  for (std::size_t i = 3; i + 4 <= q.size(); ++i) {
    const Vec2 a = q[i] - q[i - 3];
    const Vec2 b = q[i + 3] - q[i];
    const float turn = std::atan2(cross(a, b), dot(a, b));
    // A bend shows in several overlapping windows: a corner of 30° gives about 10, 20, 30, 20 and
    // 10, together 90, and a third of that is the bend itself. The turns are signed, so small
    // wobbles cancel out.
    total += turn / 3.0f;
    for (const Vec2 corner : corners) {
      if (length(corner - q[i]) <= near) {
        at_corners += turn / 3.0f;
        // A sample near two corners is counted once.
        break;
      }
    }
  }
  // Of a full turn of 360°, at least 252° must fall near the corners. Both sums carry the sign of
  // the drawing direction, so the ratio works either way round. A total near zero, as when
  // opposite loops cancel, is refused before the division.
  if (!(std::fabs(total) > 0.001f) || !(at_corners / total >= 0.7f)) return std::nullopt;

  const Vec2 g = mean_of(corners);
  float rsum = 0.0f;
  for (const Vec2 corner : corners) rsum += length(corner - g);
  const float radius = rsum / static_cast<float>(k);
  if (!(radius >= 15.0f)) return std::nullopt;
  float worst = 0.0f;
  for (const Vec2 corner : corners) worst = fmax_nan(worst, std::fabs(length(corner - g) - radius) / radius);
  // At a mean radius of 100, all corners must lie between 75 and 125 from the centre to be
  // replaced by a regular polygon. Otherwise the drawn corners are returned unchanged.
  if (worst < 0.25f) {
    const float phi = snap_angle(direction_of(corners[0] - g));
    return PolygonShape{regular_polygon_points(phi, kTwoPi / static_cast<float>(k), g, radius, 0, k)};
  }
  return PolygonShape{std::move(corners)};
}

}  // namespace tavrin
