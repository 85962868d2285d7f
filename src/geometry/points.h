// The two records every stroke's geometry is made of, the one-strip convention and the bounds rule.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "geometry/vocabulary.h"

namespace tavrin {

// One point of a stroke, page units. `t` is 0 for points that were not drawn (box corners,
// points along a shape).
struct StrokePoint {
  float x = 0.0f;
  float y = 0.0f;
  double t = 0.0;
  float p = 0.0f;
  friend bool operator==(const StrokePoint&, const StrokePoint&) = default;
};

// One render vertex: position then sRGB colour; the ink pipeline's input (24 bytes).
struct Vertex {
  std::array<float, 2> pos{};
  std::array<float, 4> color{};
  friend bool operator==(const Vertex&, const Vertex&) = default;
};
static_assert(sizeof(Vertex) == 24, "the ink pipeline expects 24-byte vertices");

// Minimum x, minimum y, maximum x, maximum y.
using Bbox = std::array<float, 4>;

// Appends one piece to a stroke's triangle strip. When the strip already holds vertices, a copy
// of its last vertex and of the piece's first vertex go in between, so the joining triangles
// have no area.
void append_strip_piece(std::vector<Vertex>& strip, std::span<const Vertex> piece);

// Gives each position of an outline strip the stroke's colour, in order.
std::vector<Vertex> strip_to_vertices(std::span<const Vec2> positions, const Rgba& color);

// The bounding box of a stroke: over its points; without points over its vertex positions;
// with neither (0, 0, 0, 0). NaN coordinates never win a comparison.
Bbox bounds_of(std::span<const StrokePoint> points, std::span<const Vertex> vertices);

// Distance from a point to the segment a-b; a segment shorter than 1e-3 counts as its start.
float point_segment_distance(float px, float py, const StrokePoint& a, const StrokePoint& b);

}  // namespace tavrin
