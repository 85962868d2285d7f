// The shape recogniser: turns the positions of a hand-drawn stroke into one cleaned-up figure
// (line, circle, ellipse, triangle, rectangle, rhombus, polygon, arrow, axis cross, coordinate
// system, octahedron) or says it is none of them.
//
// Pure: it reads only its argument, keeps no state and never fails. It is asked at pen rest,
// at pen lift with the shape tool, when the shape tool converts an existing stroke, and by the
// merge of two crossing lines.
#pragma once

#include <optional>
#include <span>

#include "geometry/points.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// The figure a stroke stands for, from its point positions in drawing order; none when it fits
// nothing (the caller then keeps the ink).
std::optional<RecognizedShape> recognise_shape(std::span<const Vec2> points);

// The same for a stroke's points; only x and y are read.
std::optional<RecognizedShape> recognise_shape(std::span<const StrokePoint> points);

// ---- The steps of recognise_shape, each on its own ----

// Whether a figure may stand for the ink: an arrow always; any other figure when its drawn
// geometry lies within 4 % of the ink's bounding-box diagonal (root-mean-square). A figure
// holding a non-finite number is never accepted, since it could not be drawn or stored.
bool is_accepted(std::span<const Vec2> points, const RecognizedShape& shape);

// A horizontal and a vertical axis crossing each other, drawn in one stroke: a CoordinateSystem
// with negative ends. Not checked for acceptance.
std::optional<CoordinateSystemShape> detect_axis_cross(std::span<const Vec2> points);

// The outline and edges of an octahedron drawn in one stroke, taken from the bounding box.
// Not checked for acceptance.
std::optional<OctahedronShape> detect_octahedron(std::span<const Vec2> points);

// A shaft with a head at one or both ends, straightened when within 5° of the page axes.
std::optional<ArrowShape> detect_arrow(std::span<const Vec2> points);

// Two axes meeting at a right angle, drawn as one L: a CoordinateSystem without negative ends,
// its axes upright. Not checked for acceptance.
std::optional<CoordinateSystemShape> detect_coordinate_system(std::span<const Vec2> points);

// A nearly straight open stroke, straightened when within 5° of the page axes. Not checked for
// acceptance.
std::optional<LineShape> detect_line(std::span<const Vec2> points);

}  // namespace tavrin
