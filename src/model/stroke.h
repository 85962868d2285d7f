// The runtime stroke: everything drawn on a page (ink, shapes, text boxes, pictures), with the
// points, render vertices and box the canvas needs. Building one from a stored record is
// record_build.h; outlines come from the geometry modules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "model/page_records.h"

namespace tavrin {

struct Stroke {
  // Pen samples in order. A text box or picture holds the four corners of its box: 0 the
  // origin, 1 along the width, 2 opposite 0, 3 along the height.
  std::vector<StrokePoint> points;
  std::vector<Vertex> vertices;  // one triangle strip; empty for text boxes and pictures
  std::optional<std::string> image;  // asset file name of a picture
  std::optional<TextBox> text;
  std::optional<RecognizedShape> shape;  // when present, the geometry follows the shape
  uint64_t id = 0;
  Bbox bbox{0.0f, 0.0f, 0.0f, 0.0f};
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<Rgba> fill_color;
  float width = 5.0f;     // page units; 0 for text boxes and pictures
  bool finalized = true;  // false: the raw samples are filtered when the outline is built
  StrokeTool tool = StrokeTool::Pen;
  LineStyle line_style = LineStyle::Solid;
  FillStyle fill_style = FillStyle::None;
  // The vertices were given back to save memory (release_stroke_vertices); the geometry cache
  // rebuild makes them again from the stroke's record.
  bool vertices_released = false;

  // A stroke with the given id, geometry and colour, its box computed by points_bounds, every
  // other field at its default (width 5, finalized, pen, solid, no fill).
  static Stroke create(uint64_t id, std::vector<StrokePoint> points, std::vector<Vertex> vertices,
                       const Rgba& color);

  bool has_box() const { return text.has_value() || image.has_value(); }

  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The stroke of a box: the four corners as points with t 0 and pressure 1, no vertices, white,
// width 0, `image` set to the name (a text box caller then clears it and fills `text`).
Stroke stroke_from_points(uint64_t id, std::string image_name, const std::array<Vec2, 4>& corners);

// Gives the render vertices' memory back and marks them released; nothing for a stroke without
// vertices (a text box or picture needs none made again).
void release_stroke_vertices(Stroke& stroke);

// Sets `bbox` from the points, else from the vertices, else (0, 0, 0, 0); NaN never wins.
void points_bounds(Stroke& stroke);

// The stored record of a stroke; `typeset` is true exactly when it is a text box.
StrokeData stroke_to_record(const Stroke& stroke);

// Distance from a point to the stroke's line: 0 inside a text box or picture, +infinity for a
// stroke without points.
float stroke_distance(const Stroke& stroke, float x, float y);

// The stroke the shape tool picks at a point: within 40 units; ink and shapes before text
// boxes and pictures, then the nearer, then the earlier in the list. Null when none is near.
const Stroke* stroke_at_point(std::span<const Stroke> strokes, float x, float y);

}  // namespace tavrin
