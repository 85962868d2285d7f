/*
 * Decides when a resting stroke is due to become a shape and builds the geometry that previews it.
 * The rest test and the snap test measure the pointer against the same anchor radius, scaled by
 * the display factor. The preview first settles which shape to show, then tessellates it; the
 * document is only read.
 */
#include "editing/shape_snap_rule.h"

#include <cmath>

#include "editing/finish_stroke.h"
#include "ink/tessellate.h"
#include "editing/page_shapes.h"

namespace tavrin {

// Strictly greater here and strictly less in shape_snap_due: a pointer exactly on the radius has
// not left its rest, yet does not snap either.
bool leaves_rest(Vec2 anchor, Vec2 pointer, float scale_factor) {
  return std::hypot(pointer.x - anchor.x, pointer.y - anchor.y) > kRestRadiusPx * scale_factor;
}

bool shape_snap_due(const RestingStroke& stroke, Instant input_read_at) {
  if (!stroke.live_stroke || stroke.shape_snapped) return false;
  // Input read before the rest began never counts as rested; a rest of exactly kShapeSnapRest is
  // enough.
  if (input_read_at < stroke.rest_since || input_read_at - stroke.rest_since < kShapeSnapRest) return false;
  const float distance = std::hypot(stroke.pointer.x - stroke.rest_anchor.x, stroke.pointer.y - stroke.rest_anchor.y);
  if (!(distance < kRestRadiusPx * stroke.scale_factor)) return false;
  return stroke.point_count >= kShapeSnapMinPoints;
}

RecognizedShape snap_preview_shape(const Document& doc, const RecognizedShape& shape, Tool tool) {
  // Highlighter shapes skip the merge with crossing lines and are shown as recognised.
  if (tool == Tool::Highlighter) return shape;
  if (auto merged = merge_crossing_lines(doc, shape)) return merged->second;
  return shape;
}

ShapeGeometry snap_preview(const Document& doc, const RecognizedShape& shape, const SnapPreviewStyle& style) {
  const RecognizedShape shown = snap_preview_shape(doc, shape, style.tool);
  StrokeSettings settings;
  settings.tool = style.tool;
  settings.pen_width_mm = style.pen_width_mm;
  settings.highlighter_width_mm = style.highlighter_width_mm;
  settings.shape_fill_mode = static_cast<uint8_t>(style.fill);
  // The same width and fill the finished stroke will get.
  const ShapeFill fill = shape_fill(settings, style.color);
  return tessellate_stroke(shown, style.color, style.line_style, fill.color, fill.style,
                           shape_stroke_width(settings));
}

}  // namespace tavrin
