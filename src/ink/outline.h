// Render vertices of ink strokes: the outline of a stroke's points with pressure widths.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"

namespace tavrin {

// The solid outline of a stroke without a shape. A finalized stroke gets the spline fit with
// round caps and joins at its corners; one that is not finalized has its points run through a
// fresh PenFilter (points closer than 1 unit to the last kept one dropped) and gets the capless
// spline. One point draws a disc (42 vertices finalized, 18 not); no points give no vertices.
std::vector<Vertex> stroke_outline(std::span<const StrokePoint> points, const Rgba& color, bool finalized,
                                   float width);

// The look of a stroke as its geometry needs it. `width` is the width the stroke is built with
// (a stored width of 0 already replaced by its default) and `fill_style` the one it is built with.
struct StrokeLook {
  Rgba color{};
  float width = 5.0f;
  LineStyle line_style = LineStyle::Solid;
  bool finalized = true;
  std::optional<Rgba> fill_color;
  FillStyle fill_style = FillStyle::None;
};

// The render vertices of a stroke: a shape stroke from tessellate_stroke (its points are those
// of the record, so only the vertices are kept); a finalized dashed or dotted ink stroke from
// styled_outline with its corners; every other ink stroke from stroke_outline.
std::vector<Vertex> stroke_vertices(std::span<const StrokePoint> points, const RecognizedShape* shape,
                                    const StrokeLook& look);

}  // namespace tavrin
