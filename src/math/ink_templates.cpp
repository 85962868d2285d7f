/*
 * Strokes become clouds of 32 points, each holding a position and a turning angle, and two clouds
 * are compared by pairing nearest points, so a small distance means a similar shape. Templates and
 * handwriting pass through the same cloud_features, which is what makes them comparable: a change
 * to the sampling moves both sides and every threshold set on the distances.
 * prepare_math_templates has to run first, since char_template_distance reads the set it builds.
 * The remaining functions test raw strokes geometrically in page units, with y growing downwards.
 */
#include "math/ink_templates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "base/floats.h"

namespace tavrin {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979323846f;

// Takes x and y alternately. The count must be even, because the iterator steps by two and stops
// only on exactly reaching the end.
InkStroke P(std::initializer_list<float> xy) {
  InkStroke s;
  for (auto it = xy.begin(); it != xy.end(); it += 2) s.push_back({*it, *(it + 1)});
  return s;
}

// 25 points on an axis-aligned ellipse, angles in degrees.
InkStroke A(float cx, float cy, float rx, float ry, float t0, float t1) {
  InkStroke s;
  // Since y grows downwards, -90 degrees is the top and rising angles run clockwise on the page;
  // t1 below t0 draws the other way round. A full turn gives steps of 15 degrees.
  for (int k = 0; k <= 24; ++k) {
    const double t = (t0 + (t1 - t0) * k / 24.0) * 3.14159265358979323846 / 180.0;
    s.push_back({static_cast<float>(cx + rx * std::cos(t)), static_cast<float>(cy + ry * std::sin(t))});
  }
  return s;
}

// The pieces become one stroke, so a gap between two of them turns into a straight segment that
// counts in the length and is sampled like ink.
InkStroke J(std::initializer_list<InkStroke> pieces) {
  InkStroke s;
  for (const InkStroke& p : pieces) s.insert(s.end(), p.begin(), p.end());
  return s;
}

float seg_len(InkPoint a, InkPoint b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)); }

// Walks the segments, using up d. For (0,0), (3,0), (3,4) and d = 5 the first segment takes 3, the
// remaining 2 is half of the second, and the result is (3,2). A d beyond the end, as rounding can
// cause, gives the last point.
InkPoint point_at(const InkStroke& s, float d) {
  if (s.empty()) return {0.0f, 0.0f};
  for (size_t i = 1; i < s.size(); ++i) {
    const float len = seg_len(s[i - 1], s[i]);
    if (len <= 0.0f) continue;
    if (len >= d) {
      const float t = d / len;
      return {s[i - 1].x + (s[i].x - s[i - 1].x) * t, s[i - 1].y + (s[i].y - s[i - 1].y) * t};
    }
    d -= len;
  }
  return s.back();
}

// The sign tells on which side of the line from o to a the point b lies; 0 means all three are in
// line.
float cross(InkPoint o, InkPoint a, InkPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

float point_segment(InkPoint x, InkPoint u, InkPoint v) {
  const float vx = v.x - u.x, vy = v.y - u.y;
  const float l2 = vx * vx + vy * vy;
  float t = 0.0f;
  // The clamp keeps the foot of the perpendicular within the segment. When u equals v, t stays 0
  // and the distance to that one point results, without dividing by zero.
  if (l2 != 0.0f) t = clamp_f(((x.x - u.x) * vx + (x.y - u.y) * vy) / l2, 0.0f, 1.0f);
  const float px = u.x + vx * t - x.x, py = u.y + vy * t - x.y;
  return std::sqrt(px * px + py * py);
}

}  // namespace

float path_length(const InkStroke& s) {
  float l = 0.0f;
  for (size_t i = 1; i < s.size(); ++i) l += seg_len(s[i - 1], s[i]);
  return l;
}

StrokeBox stroke_box(const InkStroke& s) {
  // An empty stroke keeps NaN bounds and is no bar, because comparisons with NaN are false.
  StrokeBox b{NAN, NAN, NAN, NAN, false};
  for (const InkPoint& p : s) {
    b.min_x = fmin_nan(b.min_x, p.x);
    b.max_x = fmax_nan(b.max_x, p.x);
    b.min_y = fmin_nan(b.min_y, p.y);
    b.max_y = fmax_nan(b.max_y, p.y);
  }
  const float w = b.max_x - b.min_x;
  const float h = b.max_y - b.min_y;
  // A stroke 100 wide, 20 high and 110 long is a bar (100 >= 50, 110 <= 130). The length limit
  // rules out back-and-forth scribbles, and w > 0 rules out a dot, which would pass the other two
  // tests with zeros.
  b.is_bar = w > 0.0f && w >= 2.5f * h && path_length(s) <= 1.3f * w;
  return b;
}

// A character may have several templates for different ways of writing it. Coordinates may leave
// the unit box, such as x = 1.15 in one '1', because cloud_features centres and scales them.
std::vector<MathTemplate> builtin_math_templates() {
  auto one = [](char32_t c, InkStroke s) { return MathTemplate{c, {std::move(s)}}; };
  auto two = [](char32_t c, InkStroke a, InkStroke b) { return MathTemplate{c, {std::move(a), std::move(b)}}; };
  return {
      one('0', A(0.5, 0.5, 0.35, 0.5, -90, 270)),
      one('0', A(0.5, 0.5, 0.3, 0.5, -100, -460)),
      one('0', J({P({0.9, 0.38, 0.82, 0.05}), A(0.65, 0.5, 0.62, 0.48, -100, -420)})),
      one('1', P({0.5, 0, 0.5, 1})),
      one('1', P({0.3, 0.2, 0.55, 0, 0.55, 1})),
      one('1', P({0.1, 0.45, 0.6, 0, 0.6, 1})),
      one('1', P({0, 0.75, 1.1, 0, 1.15, 1})),
      one('2', J({A(0.5, 0.3, 0.35, 0.3, -170, 40), P({0.1, 1, 0.9, 1})})),
      one('2', J({A(0.5, 0.3, 0.35, 0.3, -160, 20), P({0.15, 0.95}), A(0.5, 1.15, 0.4, 0.25, -160, -30)})),
      one('3', J({A(0.5, 0.25, 0.35, 0.25, -160, 90), A(0.5, 0.75, 0.38, 0.25, -90, 160)})),
      one('3', P({0, 0.22, 0.08, 0.08, 0.3, 0, 0.45, 0.02, 0.52, 0.12, 0.5, 0.25, 0.35, 0.5, 0.5, 0.44, 0.62, 0.45,
                  0.7, 0.55, 0.72, 0.72, 0.65, 0.88, 0.5, 0.98, 0.35, 1, 0.2, 0.93})),
      two('4', P({0.6, 0, 0.1, 0.65, 0.9, 0.65}), P({0.65, 0.3, 0.65, 1})),
      two('4', P({0.2, 0, 0.15, 0.6, 0.9, 0.6}), P({0.7, 0.05, 0.7, 1})),
      one('4', P({0.6, 0, 0.1, 0.65, 0.9, 0.65, 0.65, 0.65, 0.65, 0.3, 0.65, 1})),
      one('5', J({P({0.8, 0, 0.25, 0, 0.2, 0.45}), A(0.5, 0.7, 0.35, 0.3, -135, 150)})),
      two('5', J({P({0.25, 0, 0.2, 0.45}), A(0.5, 0.7, 0.35, 0.3, -135, 150)}), P({0.25, 0, 0.85, 0})),
      one('6', J({P({0.75, 0, 0.45, 0.12, 0.25, 0.35, 0.16, 0.65}), A(0.5, 0.72, 0.34, 0.28, 180, -180)})),
      one('7', P({0.1, 0, 0.9, 0, 0.35, 1})),
      two('7', P({0.1, 0, 0.9, 0, 0.35, 1}), P({0.35, 0.5, 0.85, 0.5})),
      one('8', J({A(0.5, 0.25, 0.28, 0.25, 0, 360), A(0.5, 0.75, 0.35, 0.25, 0, -360)})),
      one('8', J({A(0.5, 0.25, 0.3, 0.25, 90, -270), A(0.5, 0.75, 0.36, 0.25, -90, 270)})),
      one('8', J({A(0.5, 0.22, 0.25, 0.22, 20, -200), A(0.5, 0.75, 0.28, 0.25, -40, 200), P({0.85, 0.12})})),
      one('9', J({A(0.5, 0.28, 0.32, 0.28, 0, -360), P({0.82, 0.28, 0.75, 1})})),
      one('9', J({A(0.5, 0.28, 0.32, 0.28, 0, -360), A(0.42, 0.28, 0.4, 0.72, 0, 100)})),
      two('+', P({0, 0.5, 1, 0.5}), P({0.5, 0, 0.5, 1})),
      two('+', P({0.2, 0.5, 0.8, 0.5}), P({0.5, 0, 0.5, 1})),
      one('(', A(1, 0.5, 0.7, 0.5, -120, -240)),
      one('(', A(1.2, 0.5, 0.9, 0.55, -125, -235)),
      one(')', A(0, 0.5, 0.7, 0.5, -60, 60)),
      one(')', A(-0.2, 0.5, 0.9, 0.55, -55, 55)),
      one('(', A(1.4, 0.5, 1.2, 0.6, -124, -236)),
      one(')', A(-0.4, 0.5, 1.2, 0.6, -56, 56)),
      one('/', P({0.75, 0, 0.25, 1})),
      two('x', P({0, 0, 1, 1}), P({1, 0, 0, 1})),
      two('x', A(0, 0.5, 0.45, 0.5, -90, 90), A(1, 0.5, 0.45, 0.5, -90, -270)),
      two('y', P({0, 0, 0.5, 0.5}), P({1, 0, 0.2, 1})),
      one('y', J({P({0.05, 0, 0.1, 0.35}), A(0.45, 0.35, 0.35, 0.15, 180, 90), P({0.8, 0, 0.8, 0.8}),
                  A(0.45, 0.8, 0.35, 0.2, 0, 150)})),
      one('a', J({A(0.45, 0.5, 0.4, 0.45, -20, -380), P({0.85, 0.05, 0.85, 1})})),
      one('a', J({A(0.45, 0.5, 0.4, 0.45, -20, -380), P({0.85, 0.05, 0.85, 0.9, 1, 1})})),
      one('b', J({P({0.2, 0, 0.2, 1}), A(0.5, 0.72, 0.3, 0.28, 180, -180)})),
      one('b', J({P({0.2, 0, 0.2, 0.95}), A(0.5, 0.72, 0.3, 0.28, 160, 520)})),
  };
}

MathTemplateSet prepare_math_templates() {
  MathTemplateSet set;
  for (const MathTemplate& t : builtin_math_templates()) {
    float k = 1.0f;
    // Narrowing has to happen before cloud_features, whose single scale for both axes preserves
    // the proportions.
    if ((t.ch >= '0' && t.ch <= '9') || t.ch == 'b' || t.ch == 'y') k = 0.65f;
    if (t.ch == '/') k = 0.8f;
    for (const bool slanted : {false, true}) {
      std::vector<InkStroke> group = t.strokes;
      for (InkStroke& s : group) {
        // The slant shifts the top by 0.25 and leaves the bottom in place: a '1' from (0.5,0) to
        // (0.5,1) becomes (0.575,0) to (0.325,1) with k = 0.65.
        for (InkPoint& p : s) p = {k * p.x + (slanted ? 0.25f * (1.0f - p.y) : 0.0f), p.y};
      }
      if (const auto cloud = cloud_features(group)) set.clouds.push_back({*cloud, t.strokes.size(), t.ch});
    }
  }
  return set;
}

// Every stroke needs at least one point, hence the upper limit on strokes. The other points are
// shared out by length, so long strokes weigh more.
std::optional<CloudFeatures> cloud_features(const std::vector<InkStroke>& group) {
  const size_t n = group.size();
  if (n == 0 || n > kCloudPoints) return std::nullopt;
  std::vector<float> lengths(n);
  float total = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    lengths[i] = path_length(group[i]);
    total += lengths[i];
  }
  const size_t rest = kCloudPoints - n;
  std::vector<size_t> counts(n, 1);
  std::vector<float> fractions(n);
  size_t given = 0;
  for (size_t i = 0; i < n; ++i) {
    // Lengths 3 and 1 share the 30 remaining points as 22.5 and 7.5. Rounding down gives 22 and 7,
    // and the one left over goes to the first stroke, so the counts are 24 and 8. If no stroke has
    // any length, the points are shared evenly.
    const float share = total > 0.0f ? (lengths[i] / total) * static_cast<float>(rest)
                                     : static_cast<float>(rest) / static_cast<float>(n);
    const float fl = std::floor(share);
    const size_t more = fl > 0.0f ? static_cast<size_t>(fl) : 0;
    counts[i] += more;
    given += more;
    fractions[i] = share - fl;
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // The swapped arguments put the largest fraction first, and the stable sort keeps stroke order
  // on ties, so the same input gives the same cloud.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total_less(fractions[b], fractions[a]); });
  // The comparison guards the unsigned subtraction, which would wrap if rounding had handed out
  // too many.
  size_t missing = rest > given ? rest - given : 0;
  for (size_t j = 0; missing > 0; ++j, --missing) ++counts[order[j % n]];

  CloudFeatures out{};
  size_t at = 0;
  for (size_t i = 0; i < n && at < kCloudPoints; ++i) {
    const size_t c = counts[i];
    const float len = lengths[i];
    const size_t first = at;
    for (size_t j = 0; j < c && at < kCloudPoints; ++j, ++at) {
      InkPoint p;
      // A single point sits in the middle of its stroke. This case must come first, as the spacing
      // below divides by c - 1; three points on a length of 10 lie at 0, 5 and 10.
      if (c == 1) {
        p = point_at(group[i], len / 2.0f);
      } else if (len <= 0.0f) {
        p = point_at(group[i], 0.0f);
      } else {
        p = point_at(group[i], static_cast<float>(j) * (len / static_cast<float>(c - 1)));
      }
      out[at] = {p.x, p.y, 0.0f};
    }
    // Angles are taken within one stroke, so a pen lift never counts as a turn, and the end points
    // keep 0. A right angle gives 0.5.
    for (size_t j = first + 1; j + 1 < at; ++j) {
      const float ux = out[j].x - out[j - 1].x, uy = out[j].y - out[j - 1].y;
      const float wx = out[j + 1].x - out[j].x, wy = out[j + 1].y - out[j].y;
      const float uu = ux * ux + uy * uy, ww = wx * wx + wy * wy;
      if (uu == 0.0f || ww == 0.0f) continue;
      // Rounding can push the cosine just past 1, where acos would return NaN.
      const float cosv = clamp_f((ux * wx + uy * wy) / std::sqrt(uu * ww), -1.0f, 1.0f);
      out[j].angle = std::acos(cosv) / kPi;
    }
  }
  float cx = 0.0f, cy = 0.0f;
  float lx = NAN, hx = NAN, ly = NAN, hy = NAN;
  for (const CloudPoint& p : out) {
    cx += p.x;
    cy += p.y;
    lx = fmin_nan(lx, p.x);
    hx = fmax_nan(hx, p.x);
    ly = fmin_nan(ly, p.y);
    hy = fmax_nan(hy, p.y);
  }
  cx /= static_cast<float>(kCloudPoints);
  cy /= static_cast<float>(kCloudPoints);
  float scale = fmax_nan(hx - lx, hy - ly);
  // Keeps a dot from dividing by zero; the negated comparison also catches NaN.
  if (!(scale >= 1e-6f)) scale = 1e-6f;
  for (CloudPoint& p : out) p = {(p.x - cx) / scale, (p.y - cy) / scale, p.angle};
  return out;
}

namespace {

// Each point of a, beginning at start and wrapping round, takes the nearest point of b that is
// still free. Weights fall from 1 to 1/na, because early pairs choose freely while late ones get
// what is left. The result therefore depends on start and on which cloud leads.
float greedy(const CloudPoint* a, size_t na, const CloudPoint* b, size_t nb, size_t start, float limit) {
  std::array<bool, kCloudPoints> matched{};
  float sum = 0.0f;
  for (size_t i = 0; i < na; ++i) {
    const CloudPoint& p = a[(start + i) % na];
    size_t best = nb;
    float best_d = kInf;
    for (size_t j = 0; j < nb; ++j) {
      if (matched[j]) continue;
      const float dx = p.x - b[j].x, dy = p.y - b[j].y, da = p.angle - b[j].angle;
      const float d = dx * dx + dy * dy + da * da;
      if (best == nb || d < best_d) {
        best = j;
        best_d = d;
      }
    }
    if (best == nb) break;
    matched[best] = true;
    sum += std::sqrt(best_d) * (1.0f - static_cast<float>(i) / static_cast<float>(na));
    // The sum cannot shrink, so a pass that reaches the limit has lost and may stop with a partial
    // sum.
    if (sum >= limit) break;
  }
  return sum;
}

}  // namespace

// Tries several starts in both directions, since greedy is not symmetric. For 32 points the step
// is 5, giving starts 0 to 30 and 14 passes.
float cloud_distance(const CloudPoint* a, size_t na, const CloudPoint* b, size_t nb, float bound) {
  if (na == 0) return kInf;
  // greedy marks used points in an array of kCloudPoints, so larger counts must be cut here.
  na = std::min(na, kCloudPoints);
  nb = std::min(nb, kCloudPoints);
  size_t step = static_cast<size_t>(std::floor(std::sqrt(static_cast<float>(na))));
  if (step < 1) step = 1;
  float best = kInf;
  for (size_t s = 0; s < na; s += step) {
    const float ab = greedy(a, na, b, nb, s, std::isnan(bound) ? best : std::fmin(best, bound));
    if (ab < best) best = ab;
    if (nb > 0) {
      const float ba = greedy(b, nb, a, na, s % nb, std::isnan(bound) ? best : std::fmin(best, bound));
      if (ba < best) best = ba;
    }
  }
  // A partial sum cut off at the bound can end up in best; it is not below the bound, so it turns
  // into infinity here.
  return best < bound ? best : kInf;
}

float char_template_distance(const MathTemplateSet& set, const std::vector<InkStroke>& group, size_t n, char32_t ch) {
  const auto cloud = cloud_features(group);
  if (!cloud) return kInf;
  float best = kInf;
  for (const TemplateCloud& t : set.clouds) {
    if (t.ch != ch) continue;
    // Each stroke more or less than the template has costs 15 percent: two strokes against a
    // one-stroke template multiply the distance by 1.15.
    const float w = 1.0f + 0.15f * std::fabs(static_cast<float>(n) - static_cast<float>(t.strokes));
    const float d = cloud_distance(cloud->data(), kCloudPoints, t.cloud.data(), kCloudPoints, FLT_MAX) * w;
    if (d < best) best = d;
  }
  return best;
}

// Below 1 the group resembles target more than a '1'. Without a cloud both distances are infinite
// and the quotient is NaN, which fails every ordered comparison.
float distance_ratio_to_one(const std::vector<InkStroke>& group, char32_t target, const MathTemplateSet& set) {
  return char_template_distance(set, group, group.size(), target) / char_template_distance(set, group, group.size(), '1');
}

// Here t is the index where the roof begins. The vertex is the lowest point before it, the later
// one on equal heights. A stroke that starts at its lowest point has no downstroke and is
// rejected.
std::optional<InkPoint> radical_vertex(const InkStroke& points, size_t t, float height) {
  if (t <= 1 || t > points.size()) return std::nullopt;
  size_t v = 0;
  for (size_t i = 1; i < t; ++i) {
    if (!total_less(points[i].y, points[v].y)) v = i;
  }
  if (v == 0) return std::nullopt;
  const InkPoint& pt = t < points.size() ? points[t] : points.back();
  if (!(points[0].x < points[v].x && points[v].x < pt.x)) return std::nullopt;
  // With height 100, a vertex at y = 95 and a roof at y = 10 rise by 85, and 60 are needed.
  if (!(points[v].y - pt.y >= 0.6f * height)) return std::nullopt;
  return points[v];
}

std::optional<float> detect_radical(const InkStroke& points) {
  if (points.empty()) return std::nullopt;
  const StrokeBox b = stroke_box(points);
  const float w = b.max_x - b.min_x;
  const float hgt = b.max_y - b.min_y;
  if (!(hgt > 0.0f) || !(w > 0.0f)) return std::nullopt;
  // Steps back from the end over the points in the top 15 percent of the box; t ends on the first
  // point of that closing run, the roof.
  size_t t = points.size();
  while (t > 0 && points[t - 1].y <= b.min_y + 0.15f * hgt) --t;
  if (t == points.size() || t == 0) return std::nullopt;
  const InkPoint& last = points.back();
  // For a width of 80 the roof must span at least 20 and end within 4 of the right edge.
  if (!(last.x - points[t].x >= 0.25f * w) || !(last.x >= b.max_x - 0.05f * w)) return std::nullopt;
  if (!radical_vertex(points, t, hgt)) return std::nullopt;
  return points[t].x;
}

float min_stroke_set_distance(const InkStroke& a, const InkStroke& b) {
  if (a.empty() || b.empty()) return FLT_MAX;
  auto segments = [](const InkStroke& s) {
    std::vector<std::pair<InkPoint, InkPoint>> out;
    // A dot becomes a segment of no length, so it can still be measured.
    if (s.size() == 1) out.push_back({s[0], s[0]});
    for (size_t i = 1; i < s.size(); ++i) out.push_back({s[i - 1], s[i]});
    return out;
  };
  const auto sa = segments(a);
  const auto sb = segments(b);
  float best = FLT_MAX;
  for (const auto& [p, q] : sa) {
    for (const auto& [r, s] : sb) {
      float d;
      // Segments cross when each one's ends lie on opposite sides of the other. Otherwise the
      // shortest gap starts at one of the four ends, which the other branch measures; mere
      // touching also lands there.
      if (cross(r, s, p) * cross(r, s, q) < 0.0f && cross(p, q, r) * cross(p, q, s) < 0.0f) {
        d = 0.0f;
      } else {
        d = std::fmin(std::fmin(point_segment(r, p, q), point_segment(s, p, q)),
                      std::fmin(point_segment(p, r, s), point_segment(q, r, s)));
      }
      best = fmin_nan(best, d);
    }
  }
  return best;
}

// With h = 50 strokes count as close below 6 units. An index i among the candidates would match
// itself at distance 0, and an empty stroke is FLT_MAX away from everything.
bool any_strokes_close(const std::vector<size_t>& candidates, size_t i, const std::vector<InkStroke>& strokes, float h) {
  for (const size_t j : candidates) {
    if (min_stroke_set_distance(strokes[i], strokes[j]) < 0.12f * h) return true;
  }
  return false;
}

bool bar_over(const std::vector<StrokeBox>& boxes, size_t count, float x_lo, float y1, float x_hi, float y2, float h) {
  const float mid = (y1 + y2) / 2.0f;
  for (size_t i = 0; i < count && i < boxes.size(); ++i) {
    const StrokeBox& b = boxes[i];
    if (b.is_bar) continue;
    const float c = (b.min_x + b.max_x) / 2.0f;
    // The stroke's centre must lie within the bar's x range and its bottom edge near the bar. With
    // mid = 100 and h = 40, bottoms above 80 and up to 104 count.
    if (x_lo <= c && c <= x_hi && mid - 0.5f * h < b.max_y && b.max_y <= mid + 0.1f * h) return true;
  }
  return false;
}

}  // namespace tavrin
