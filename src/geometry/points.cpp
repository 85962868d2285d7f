/*
 * Joins vertex pieces into one triangle strip and answers two measuring questions, the extent of a
 * stroke and the distance from a point to a segment. The functions share no state and can be
 * called in any order.
 */
#include "geometry/points.h"

#include <cmath>

namespace tavrin {

// `piece` must not view `strip` itself: the two joining vertices are pushed first and may
// reallocate the storage it points into.
void append_strip_piece(std::vector<Vertex>& strip, std::span<const Vertex> piece) {
  if (piece.empty()) return;
  if (!strip.empty()) {
    const Vertex last = strip.back();
    strip.push_back(last);
    strip.push_back(piece.front());
  }
  strip.insert(strip.end(), piece.begin(), piece.end());
}

std::vector<Vertex> strip_to_vertices(std::span<const Vec2> positions, const Rgba& color) {
  std::vector<Vertex> out;
  out.reserve(positions.size());
  for (const Vec2& p : positions) out.push_back(Vertex{{p.x, p.y}, color});
  return out;
}

namespace {

// Folds one coordinate pair into the box; fmin/fmax let a NaN lose to the other operand.
void extend(Bbox& b, bool& first, float x, float y) {
  // The first pair seeds the box, because starting from zeros would pull the page origin into
  // every result.
  if (first) {
    b = {x, y, x, y};
    first = false;
    return;
  }
  b[0] = std::fmin(b[0], x);
  b[1] = std::fmin(b[1], y);
  b[2] = std::fmax(b[2], x);
  b[3] = std::fmax(b[3], y);
}

}  // namespace

Bbox bounds_of(std::span<const StrokePoint> points, std::span<const Vertex> vertices) {
  Bbox b{0.0f, 0.0f, 0.0f, 0.0f};
  bool first = true;
  if (!points.empty()) {
    for (const StrokePoint& p : points) extend(b, first, p.x, p.y);
  } else {
    for (const Vertex& v : vertices) extend(b, first, v.pos[0], v.pos[1]);
  }
  return b;
}

float point_segment_distance(float px, float py, const StrokePoint& a, const StrokePoint& b) {
  const float abx = b.x - a.x;
  const float aby = b.y - a.y;
  const float len2 = abx * abx + aby * aby;
  if (len2 < 1e-6f) return std::hypot(px - a.x, py - a.y);
  // `t` is the projection onto a-b, clamped to the ends. With a = (0, 0), b = (10, 0) and the
  // point (13, 4), 1.3 becomes 1 and the distance is 5.
  float t = ((px - a.x) * abx + (py - a.y) * aby) / len2;
  t = std::fmin(std::fmax(t, 0.0f), 1.0f);
  return std::hypot(px - (a.x + abx * t), py - (a.y + aby * t));
}

}  // namespace tavrin
