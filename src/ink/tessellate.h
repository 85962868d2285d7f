// Geometry of shape strokes: the shape's outline, cut into dashes or dots when the line style
// asks for it, over a solid, hatched or cross-hatched fill of the closed shapes.
#pragma once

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

}  // namespace tavrin
