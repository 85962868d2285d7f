// Dashed and dotted outlines: the stroke is cut into pieces along its polyline and every piece
// gets its own round-capped outline, so dots are short dashes.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"
#include "ink/spline.h"

namespace tavrin {

// Lengths (page units) of the drawn and the empty phases of a dashed or dotted line.
struct DashPattern {
  float dash = 0.0f;
  float gap = 0.0f;
};

// The pattern for a line of `width` drawn in `style` (Dashed or Dotted; Solid is treated as
// Dashed). Widths below 2, and NaN, count as 2.
DashPattern dash_pattern(float width, LineStyle style);

// Cuts the polyline into the drawn pieces of the pattern, each at least two points; split
// points interpolate t and p. With at most one point the whole list is the one piece; when the
// walk keeps nothing, points 0 and 1 are the only piece. The walk passes through at most
// kMaxDashPhases phases, so a huge or infinite coordinate cannot make it run away.
std::vector<std::vector<StrokePoint>> dash_pieces(std::span<const StrokePoint> points, DashPattern pattern);

// The outline of a stroke in its line style: Solid is spline_fit with the corners; Dashed and
// Dotted ignore the corners and chain the spline_fit of every piece into one strip.
OutlineStrip styled_outline(std::span<const StrokePoint> points, std::span<const std::size_t> corners,
                            const OutlineParams& params, float width, LineStyle style);

}  // namespace tavrin
