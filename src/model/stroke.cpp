/*
 * Makes runtime strokes, turns them back into stored records and finds the stroke under a point.
 * Both ways of making a stroke end in points_bounds, because picking first tests the stored box
 * and only then measures the distance to the points. Code that changes a stroke's points must
 * therefore refresh the box, or picking may pass the stroke over.
 */
#include "model/stroke.h"

#include <cmath>
#include <limits>

namespace tavrin {

Stroke Stroke::create(uint64_t id, std::vector<StrokePoint> points, std::vector<Vertex> vertices,
                      const Rgba& color) {
  Stroke s;
  s.id = id;
  s.points = std::move(points);
  s.vertices = std::move(vertices);
  s.color = color;
  points_bounds(s);
  return s;
}

Stroke stroke_from_points(uint64_t id, std::string image_name, const std::array<Vec2, 4>& corners) {
  std::vector<StrokePoint> points;
  points.reserve(4);
  for (const Vec2& c : corners) points.push_back(StrokePoint{c.x, c.y, 0.0, 1.0f});
  Stroke s = Stroke::create(id, std::move(points), {}, Rgba{1.0f, 1.0f, 1.0f, 1.0f});
  s.width = 0.0f;
  s.image = std::move(image_name);
  return s;
}

void release_stroke_vertices(Stroke& stroke) {
  if (stroke.vertices.empty()) return;
  // Swapping with an empty temporary frees the storage; clear() would keep the capacity.
  std::vector<Vertex>().swap(stroke.vertices);
  stroke.vertices_released = true;
}

void points_bounds(Stroke& stroke) { stroke.bbox = bounds_of(stroke.points, stroke.vertices); }

StrokeData stroke_to_record(const Stroke& s) {
  StrokeData d;
  d.id = s.id;
  d.color = s.color;
  d.samples.reserve(s.points.size());
  // The record takes pressure before time, the reverse of StrokePoint's order.
  for (const StrokePoint& p : s.points) d.samples.push_back(SampleData{p.x, p.y, p.p, p.t});
  d.shape = s.shape;
  d.tool = s.tool;
  d.width = s.width;
  d.finalized = s.finalized;
  d.line_style = s.line_style;
  d.fill_color = s.fill_color;
  d.fill_style = s.fill_style;
  d.image = s.image;
  d.text = s.text;
  // Marks the corners as final, so that loading the record does not scale the box again.
  d.typeset = s.text.has_value();
  return d;
}

namespace {

// Inside means on the same side of all four edges, whichever way the corners run. For a box from
// (0, 0) to (10, 10), the point (5, 5) gives 50 at each edge; (15, 5) gives 50, then -50, so it is
// outside, at distance 5.
float box_distance(const Stroke& s, float px, float py) {
  const StrokePoint* p = s.points.data();
  int sign = 0;
  bool outside = false;
  for (int i = 0; i < 4; ++i) {
    const StrokePoint& a = p[i];
    const StrokePoint& b = p[(i + 1) % 4];
    const float cross = (py - a.y) * (b.x - a.x) - (px - a.x) * (b.y - a.y);
    // On the edge's line, or with an edge of no length, there is no side to compare.
    if (std::fabs(cross) < 1e-6f) continue;
    const int edge_sign = cross > 0.0f ? 1 : -1;
    if (sign == 0) {
      sign = edge_sign;
    } else if (edge_sign != sign) {
      outside = true;
      break;
    }
  }
  // A box whose every edge was skipped has no area: only its edges are near, not the whole
  // page (otherwise a collapsed picture would be hit from anywhere).
  if (!outside && sign != 0) return 0.0f;
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 4; ++i) best = std::fmin(best, point_segment_distance(px, py, p[i], p[(i + 1) % 4]));
  return best;
}

}  // namespace

float stroke_distance(const Stroke& s, float x, float y) {
  if (s.points.empty()) return std::numeric_limits<float>::infinity();
  if (s.points.size() == 1) return std::hypot(x - s.points[0].x, y - s.points[0].y);
  if (s.has_box() && s.points.size() >= 4) return box_distance(s, x, y);
  float best = std::numeric_limits<float>::infinity();
  // Measures to the line through the samples; neither width nor a recognised shape counts.
  for (size_t i = 0; i + 1 < s.points.size(); ++i) {
    best = std::fmin(best, point_segment_distance(x, y, s.points[i], s.points[i + 1]));
  }
  return best;
}

const Stroke* stroke_at_point(std::span<const Stroke> strokes, float x, float y) {
  constexpr float kReach = 40.0f;
  const Stroke* found = nullptr;
  int found_class = 0;
  float found_distance = 0.0f;
  for (const Stroke& s : strokes) {
    const Bbox& b = s.bbox;
    // Written as a negation so that a NaN coordinate skips the stroke.
    if (!(b[0] - kReach <= x && x <= b[2] + kReach && b[1] - kReach <= y && y <= b[3] + kReach)) continue;
    const float d = stroke_distance(s, x, y);
    if (!(d <= kReach)) continue;
    const int cls = s.has_box() ? 1 : 0;
    // Class outranks distance: ink 30 away beats a picture under the point. The strict comparison
    // keeps the earlier stroke on a tie.
    if (!found || cls < found_class || (cls == found_class && d < found_distance)) {
      found = &s;
      found_class = cls;
      found_distance = d;
    }
  }
  return found;
}

}  // namespace tavrin
