#include "app/focus.h"

#include "app/touch.h"
#include "editing/selection.h"

namespace tavrin {

void focus_gained(AppState& state, Instant now) {
  if (state.disk_watch) state.disk_watch->next_check = now;
  // What other devices changed meanwhile comes with a round 2 s away.
  request_sync(state.sync, 2);
}

void focus_lost(AppState& state) {
  bool redraw = false;
  // Touch is never left dead: no finger stays palm, no glide goes on.
  drop_held_touch_and_pen(state);
  reset_fling_tracker(state.fling);
  if (state.live_stroke) {
    if (state.canvas) state.canvas->live.clear();
    redraw = true;
  }
  state.live_stroke = false;
  state.mouse_stroke = false;
  state.shape_snapped = false;
  state.pending_shape.reset();
  state.snap_failed_at.reset();
  state.erasing = false;
  state.pointer_pan = false;
  state.context_press_px.reset();
  state.space_held = false;
  state.press_on_ui = false;
  // A ruler being dragged or turned stays where it was let go.
  if (state.ui.ruler_drag != RulerDrag::None) redraw = true;
  state.ui.ruler_drag = RulerDrag::None;
  if (state.make_space_drag.active) redraw = true;
  state.make_space_drag = MakeSpaceDrag{};
  Page& page = state.document.current_page();
  if (!state.selection.drag.is<SelectionDrag::Idle>()) redraw = true;
  if (cancel_selection_drag(page, state.selection) && state.canvas) state.canvas->sync_renderer_page(page);
  if (redraw && state.window) state.window->request_redraw();
}

}  // namespace tavrin
