/*
 * Turns a live stroke into a preview of the figure it resembles once the pointer has rested.
 * Input, canvas and editing state are gathered into a RestingStroke, shape_snap_due decides, and
 * the raw samples go to the recogniser. A recognised figure is stored as pending_shape and its
 * preview replaces the drawn points and vertices; a miss stores the sample count instead.
 */
#include "app/shape_snap.h"

#include <span>

#include "i18n/i18n.h"
#include "editing/page_shapes.h"
#include "editing/shape_snap_rule.h"
#include "shapes/recognise.h"
#include "interface/toast.h"

namespace tavrin {

void snap_resting_stroke(AppState& state, Instant now, Instant input_read_at) {
  if (!state.canvas || !state.input.pointer_px) return;
  gpu::Canvas& canvas = *state.canvas;
  LiveStroke& live = canvas.live;
  RestingStroke resting;
  resting.live_stroke = state.input.live_stroke;
  resting.shape_snapped = state.editing.shape_snapped;
  resting.rest_since = state.input.rest_since;
  resting.rest_anchor = Vec2{state.input.rest_anchor_x, state.input.rest_anchor_y};
  resting.pointer = Vec2{state.input.pointer_px->first, state.input.pointer_px->second};
  resting.scale_factor = static_cast<float>(state.window->scale_factor());
  resting.point_count = live.raw_samples.size();
  if (!shape_snap_due(resting, input_read_at)) return;

  // Nothing recognised: the ink stays, and the idle step asks again once the stroke has new
  // points while the pointer rests.
  if (state.editing.snap_failed_at == live.raw_samples.size()) return;
  std::optional<RecognizedShape> shape = recognise_shape(std::span<const StrokePoint>(live.raw_samples));
  if (!shape) {
    // Marks this stroke length as tried: after a miss at 120 samples, further calls with 120
    // return early and 121 samples are tried again.
    state.editing.snap_failed_at = live.raw_samples.size();
    return;
  }
  state.editing.shape_snapped = true;
  state.editing.pending_shape = *shape;

  SnapPreviewStyle style;
  style.tool = state.ui.tools.tool;
  style.pen_width_mm = state.ui.tools.pen_width_mm;
  style.highlighter_width_mm = state.ui.tools.highlighter_width_mm;
  style.fill = state.ui.tools.fill_style;
  style.color = live.live_colour;
  style.line_style = live.live_line_style;
  ShapeGeometry preview = snap_preview(state.notebook.document, *shape, style);
  // Replaces what is drawn, while raw_samples stays as it was recorded.
  live.live_points.clear();
  for (const StrokePoint& p : preview.points) live.live_points.push_back(PressurePoint{p.x, p.y, p.p});
  live.live_vertices = std::move(preview.vertices);
  // Counted from live_vertices, since preview.vertices has just been moved from.
  live.live_vertex_count = static_cast<uint32_t>(live.live_vertices.size());
  gpu::upload_live_vertices(canvas);

  set_toast(state.ui.overlays.toast, format_named(tr("{shape} eingerastet!"), {{"shape", shape_label(*shape)}}), now);
  state.window->request_redraw();
}

}  // namespace tavrin
