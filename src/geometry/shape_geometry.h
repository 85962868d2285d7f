// The points and the outline of a recognised shape, and the octahedron's edges.
//
// A shape stroke stores its RecognizedShape, not ink samples; these functions turn the shape
// into the stroke points (hit tests, eraser, selection bounds, dashes) and the render vertices
// of its outline. All are pure; nothing survives a call. Moving and turning a shape are the
// members RecognizedShape::translate and RecognizedShape::rotate (defined in the .cpp here).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// What a shape becomes: points along it (t = 0, p = 0.5) and one triangle strip of vertices.
struct ShapeGeometry {
  std::vector<StrokePoint> points;
  std::vector<Vertex> vertices;
};

// Points and outline of `shape` drawn with line width `width` (page units) in `color`. The half
// width is max(width / 2, 1). Never fails: a degenerate shape gives degenerate or empty lists.
ShapeGeometry shape_geometry(const RecognizedShape& shape, const Rgba& color, float width);

// Outline of the closed polygon through `corners` with half width `hw`: mitred corners, bevelled
// where the miter would exceed 8 half widths. Fewer than three corners give empty lists.
ShapeGeometry closed_polyline_outline(std::span<const Vec2> corners, float hw, const Rgba& color);

// One straight edge of a figure, from `a` to `b`.
struct Segment {
  Vec2 a, b;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The twelve edges of the octahedron figure: the middle ring L–N, N–R, R–F, F–L, then the top
// apex to L, N, R, F and the bottom apex to L, N, R, F.
std::array<Segment, 12> octahedron_edges(Vec2 center, float radius_x, float radius_y, float depth);

}  // namespace tavrin
