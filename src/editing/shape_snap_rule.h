// The snap of a resting stroke: while drawing, a pointer that stays within 6 pixels x the
// window's scale factor for 400 ms turns the live stroke into the figure it is recognised as.
// Here are the rules (when the rest restarts, when the snap is due) and the preview the snap
// shows; the idle step (app/shape_snap) applies them. Pure functions; time comes as arguments.
#pragma once

#include <chrono>
#include <cstddef>

#include "base/clock.h"
#include "model/document.h"
#include "geometry/shape_geometry.h"
#include "editing/tool.h"
#include "model/page_records.h"

namespace tavrin {

inline constexpr std::chrono::milliseconds kShapeSnapRest{400};
inline constexpr float kRestRadiusPx = 6.0f;  // times the window's scale factor
inline constexpr size_t kShapeSnapMinPoints = 4;

// True when a move to (x, y) leaves the rest circle about the anchor: the rest then restarts
// there, now.
bool leaves_rest(Vec2 anchor, Vec2 pointer, float scale_factor);

// What the snap decision reads of the application.
struct RestingStroke {
  bool live_stroke = false;
  bool shape_snapped = false;  // a stroke snaps once
  Instant rest_since{};
  Vec2 rest_anchor;
  Vec2 pointer;  // pixels, as rest_anchor
  float scale_factor = 1.0f;
  size_t point_count = 0;  // of the live stroke
};

// True when a live, unsnapped stroke of at least 4 points has rested 400 ms or more by
// `input_read_at` (a rest that begins after it has not begun) with the pointer still within the
// rest circle. `input_read_at` is the last instant at which every move that had come was read:
// moves still queued while the program drew a slow frame may have ended the rest, so the clock
// alone does not show one.
bool shape_snap_due(const RestingStroke& stroke, Instant input_read_at);

// The look of the live stroke and the tool settings the preview takes.
struct SnapPreviewStyle {
  Tool tool = Tool::Pen;
  float pen_width_mm = 0.5f;
  float highlighter_width_mm = 0.5f;
  FillStyle fill = FillStyle::None;  // the interface's fill style for shapes
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  LineStyle line_style = LineStyle::Solid;
};

// The figure the snap shows: with the highlighter the recognised one, in the highlighter's width,
// unfilled; with any other tool the axis cross when the figure crosses the page's last line
// (merge_crossing_lines), else the recognised one, in the pen width (30 units for the eraser and
// make space), filled by the fill style (solid at alpha 0.18, hatched at 0.55).
RecognizedShape snap_preview_shape(const Document& doc, const RecognizedShape& shape, Tool tool);
ShapeGeometry snap_preview(const Document& doc, const RecognizedShape& shape, const SnapPreviewStyle& style);

}  // namespace tavrin
