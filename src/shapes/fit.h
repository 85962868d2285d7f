// Measures and small geometric operations shared by the shape recogniser and its closed-shape
// fits: path length, closing gap and diagonal of a point list, polyline simplification,
// resampling at equal arc length, trimmed extents in a turned frame, angle snapping, corner
// angles, the sharpest corners of a polygon, points on a circle, and the two measures that
// compare a point list with a recognised shape.
//
// Everything is a pure function on float values (page units, tenths of a millimetre; angles in
// radians unless a name says degrees). Degenerate input (no points, coincident points, NaN or
// infinite coordinates) gives degenerate but bounded results, never a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// Sum of |p[i+1] − p[i]| over consecutive points; 0 for fewer than two points.
float path_length(std::span<const Vec2> points);

// |p[n−1] − p[0]|; 0 for an empty list.
float closing_gap(std::span<const Vec2> points);

// Smallest and largest x and y over the points, a NaN coordinate skipped; (0, 0, 0, 0) when empty.
Bbox polyline_bounds(std::span<const Vec2> points);

// Diagonal of polyline_bounds: √(width² + height²).
float bbox_diagonal(std::span<const Vec2> points);

// Distance from q to the edge a → b: to a when the edge is shorter than √1e-9, otherwise to the
// nearest point of the segment.
float distance_to_segment(Vec2 q, Vec2 a, Vec2 b);

// Ramer–Douglas–Peucker simplification with the given tolerance. A point is kept when it lies
// farther than the tolerance from the line through its span's chord (from the chord's start when
// the chord is shorter than 1e-6). Keeps the first and last point; order is preserved.
std::vector<Vec2> simplify_polyline(std::span<const Vec2> points, float tolerance);

// About 121 points at equal arc length (a step of a 120th of the path length), starting with the
// first point. A path shorter than 0.001 is returned as a copy.
std::vector<Vec2> resample_polyline(std::span<const Vec2> points);

// Extents of the points in a frame turned by `angle_deg` degrees (u along the turned x axis, v
// along the turned y axis), with the outermost ⌊n / 50⌋ values cut at each end.
struct Extents {
  float u_lo = 0.0f, u_hi = 0.0f, v_lo = 0.0f, v_hi = 0.0f;
  friend bool operator==(const Extents&, const Extents&) = default;
};
Extents trimmed_extents(std::span<const Vec2> points, float angle_deg);

// The same cut in a frame given by its cosine and sine (u = x·c + y·s, v = y·c − x·s).
Extents trimmed_extents_cs(std::span<const Vec2> points, float c, float s);

// An angle within 15° of a multiple of 45° becomes that multiple (±180° gives +π); other angles
// are returned unchanged.
float snap_angle(float angle);

// The angle at `vertex` between the directions to a and to b, in degrees, 0 … 180. A leg of zero
// length gives 90.
float angle_between_deg(Vec2 a, Vec2 vertex, Vec2 b);

// The k sharpest vertices of the closed polygon, in polygon order; none when it has fewer than k.
std::optional<std::vector<Vec2>> sharpest_corners(std::span<const Vec2> vertices, std::size_t k);

// center + radius·(cos θ, sin θ) with θ = start + i·step for i = first … end − 1.
std::vector<Vec2> regular_polygon_points(float start, float step, Vec2 center, float radius,
                                         std::size_t first, std::size_t end);

// Root-mean-square distance of the points to the outline of a closed shape (circle, ellipse,
// rectangle, rhombus, triangle, polygon). None for the open figures and for an empty point list.
std::optional<float> score_shape_fit(std::span<const Vec2> points, const RecognizedShape& shape);

// Root-mean-square distance of the points to the drawn points of any shape (its shape_geometry
// at width 1, taken as an open polyline), divided by the points' bounding-box diagonal. None when
// there are no points, the shape draws no points, or the diagonal is below 0.001.
std::optional<float> shape_fit_error(std::span<const Vec2> points, const RecognizedShape& shape);

// The x and y of stroke points, in order: what the recogniser works on.
std::vector<Vec2> positions_of(std::span<const StrokePoint> points);

}  // namespace tavrin
