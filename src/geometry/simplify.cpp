#include "geometry/simplify.h"

#include <cmath>
#include <utility>

#include "base/floats.h"

namespace tavrin {

namespace {

constexpr float kTolerance = 0.75f;
// Chords shorter than this (squared) measure from their first point.
constexpr float kMinChordSq = 0.000001f;

// Squared distance from p to the chord a–b (to a when the chord is too short).
float distance_sq_to_chord(const StrokePoint& p, const StrokePoint& a, const StrokePoint& b) {
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  const float l2 = ex * ex + ey * ey;
  const float px = p.x - a.x;
  const float py = p.y - a.y;
  if (l2 < kMinChordSq) return px * px + py * py;
  const float t = clamp_f((px * ex + py * ey) / l2, 0.0f, 1.0f);
  const float dx = px - t * ex;
  const float dy = py - t * ey;
  return dx * dx + dy * dy;
}

}  // namespace

void simplify_stroke_span(std::span<const StrokePoint> points, std::size_t first, std::size_t last,
                          std::vector<bool>& keep) {
  if (last >= points.size() || last >= keep.size()) return;
  std::vector<float> dist_sq(points.size());
  // Spans still to look at; each split pushes its two halves.
  std::vector<std::pair<std::size_t, std::size_t>> todo;
  todo.emplace_back(first, last);
  while (!todo.empty()) {
    const auto [lo, hi] = todo.back();
    todo.pop_back();
    if (lo + 1 >= hi) continue;
    // The farthest point by squared distance; the square root is monotonic, so it is also the
    // farthest by distance, found without a root per point.
    std::size_t best = lo;
    float best_sq = -1.0f;
    for (std::size_t i = lo + 1; i < hi; ++i) {
      const float d2 = distance_sq_to_chord(points[i], points[lo], points[hi]);
      dist_sq[i] = d2;
      if (d2 > best_sq) {  // NaN never wins
        best_sq = d2;
        best = i;
      }
    }
    const float best_d = std::sqrt(best_sq);
    if (!(best_d > kTolerance)) continue;
    // Distances are compared after the root: an earlier point whose slightly smaller square has
    // the same root is an equal distance, and the first of equal distances wins.
    const float near_sq = best_sq * (1.0f - 1e-6f);
    for (std::size_t j = lo + 1; j < best; ++j) {
      if (dist_sq[j] >= near_sq && std::sqrt(dist_sq[j]) == best_d) {
        best = j;
        break;
      }
    }
    keep[best] = true;
    // The first half is taken next, as a recursion would.
    todo.emplace_back(best, hi);
    todo.emplace_back(lo, best);
  }
}

std::vector<StrokePoint> simplify_stroke_points(std::span<const StrokePoint> points) {
  const std::size_t n = points.size();
  if (n <= 2) return std::vector<StrokePoint>(points.begin(), points.end());
  std::vector<bool> keep(n, false);
  keep[0] = true;
  keep[n - 1] = true;
  simplify_stroke_span(points, 0, n - 1, keep);
  std::vector<StrokePoint> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

}  // namespace tavrin
