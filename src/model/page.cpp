#include "model/page.h"

#include <limits>

namespace tavrin {

namespace {

uint32_t vertex_index(size_t n) {
  // The renderer indexes with 32 bits; a page never holds that many vertices, but clamp anyway.
  return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                  : static_cast<uint32_t>(n);
}

}  // namespace

void rebuild_geometry_cache(Page& page) {
  if (!page.geometry_dirty) return;
  page.vertices.clear();
  page.ranges.clear();
  size_t total = 0;
  for (const Stroke& s : page.strokes) total += s.vertices.size();
  page.vertices.reserve(total);
  page.ranges.reserve(page.strokes.size());
  for (const Stroke& s : page.strokes) {
    const uint32_t first = vertex_index(page.vertices.size());
    page.vertices.insert(page.vertices.end(), s.vertices.begin(), s.vertices.end());
    page.ranges.push_back({first, vertex_index(page.vertices.size())});
  }
  page.geometry_dirty = false;
  ++page.revision;
}

void translate_stroke(Stroke& stroke, float dx, float dy) {
  for (StrokePoint& p : stroke.points) {
    p.x += dx;
    p.y += dy;
  }
  for (Vertex& v : stroke.vertices) {
    v.pos[0] += dx;
    v.pos[1] += dy;
  }
  if (stroke.shape) stroke.shape->translate(dx, dy);
  points_bounds(stroke);
}

Page Page::translated_copy(float dx, float dy, float width, float height) const {
  Page copy = clone();
  for (Stroke& s : copy.strokes) translate_stroke(s, -dx, -dy);
  for (Comment& c : copy.comments) {
    c.x -= dx;
    c.y -= dy;
  }
  copy.size = {width, height};
  copy.geometry_dirty = true;
  return copy;
}

}  // namespace tavrin
