// Geometry of shape strokes: the shape's outline, cut into dashes or dots when the line style
// asks for it, over a solid, hatched or cross-hatched fill of the closed shapes.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "geometry/points.h"
#include "geometry/shape_geometry.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// Points along the shape (as shape_geometry gives them) and the stroke's vertices: the fill
// first, then the outline drawn over it. Without a fill colour there is no fill; with one, the
// styles None and Solid both fill solid, Hatched hatches at 45°, CrossHatched at ±45°.
ShapeGeometry tessellate_stroke(const RecognizedShape& shape, const Rgba& color, LineStyle line_style,
                                const std::optional<Rgba>& fill_color, FillStyle fill_style, float width);

// The outline of the area a shape fills: 48 points for circles and ellipses, the corners of
// rectangles, rhombi and triangles, the vertices of a polygon of more than two; empty for shapes
// that are never filled (lines, arrows, coordinate systems, octahedra).
std::vector<Vec2> fill_polygon(const RecognizedShape& shape);

// The bars of a hatched fill of the polygon, each as its corners (start low, start high, end
// high, end low): lines at 45°, and at −45° too when `cross`, spaced and as thick as a stroke
// of `width` draws them. None for fewer than three points.
std::vector<std::array<Vec2, 4>> hatch_bars(const std::vector<Vec2>& poly, float width, bool cross);

}  // namespace tavrin
