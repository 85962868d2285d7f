// The stroke under the pen before it becomes part of the page: the samples the canvas
// collected and the style it draws them with. The canvas owns one and fills it while the pen
// moves (its GPU buffer and ruler snap live beside it); finish_stroke reads and clears it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {

struct LiveStroke {
  PenFilter filter_state;
  std::vector<StrokePoint> raw_samples;       // finite input, >= 0.3 apart, pressure 0..1
  std::vector<StrokePoint> filtered_samples;  // filter output, >= 0.3 apart
  std::vector<PressurePoint> live_points;     // the filtered points, pressure clamped
  std::vector<Vertex> live_vertices;          // the current tessellation
  uint32_t live_vertex_count = 0;             // vertices to draw; 0 draws nothing

  // Style, set when the user picks a drawing tool.
  Rgba live_colour{0.1f, 0.1f, 0.15f, 1.0f};
  float live_width_mm = 0.5f;
  OutlineParams spline_style{16, 1.25f, 3.75f};  // outline_params of the width x 10
  LineStyle live_line_style = LineStyle::Solid;

  // Empties the samples and vertices, keeping their storage for the next stroke, and resets
  // the filter so the next stroke starts afresh. The style stays.
  void clear() {
    raw_samples.clear();
    filtered_samples.clear();
    live_points.clear();
    live_vertices.clear();
    live_vertex_count = 0;
    filter_state.reset();
  }
};

}  // namespace tavrin
