#include "app/focus.h"

#include "app/held_input.h"
#include "app/touch.h"
#include "editing/selection.h"

namespace tavrin {

void focus_gained(AppState& state, Instant now) {
  if (state.notebook.disk_watch) state.notebook.disk_watch->next_check = now;
  // What other devices changed meanwhile comes with a round 2 s away.
  request_sync(state.workers.sync, 2);
}

void focus_lost(AppState& state) {
  bool redraw = false;
  settle_held_input(state, HeldInputMoment::FocusLost);
  // Touch is never left dead: no finger stays palm, no glide goes on.
  drop_held_touch_and_pen(state.input);
  reset_fling_tracker(state.input.touch.fling);
  if (state.input.live_stroke) {
    if (state.canvas) state.canvas->live.clear();
    redraw = true;
  }
  state.input.live_stroke = false;
  state.input.mouse_stroke = false;
  state.editing.shape_snapped = false;
  state.editing.pending_shape.reset();
  state.editing.snap_failed_at.reset();
  state.input.erasing = false;
  state.input.pointer_pan = false;
  state.input.context_press_px.reset();
  state.input.space_held = false;
  state.input.press_on_ui = false;
  // A ruler being dragged or turned stays where it was let go.
  if (state.ui.overlays.ruler_drag != RulerDrag::None) redraw = true;
  state.ui.overlays.ruler_drag = RulerDrag::None;
  if (state.editing.make_space_drag.active) redraw = true;
  state.editing.make_space_drag = MakeSpaceDrag{};
  Page& page = state.notebook.document.current_page();
  if (!state.editing.selection.drag.is<SelectionDrag::Idle>()) redraw = true;
  if (cancel_selection_drag(page, state.editing.selection) && state.canvas) state.canvas->sync_renderer_page(page);
  if (redraw && state.window) state.window->request_redraw();
}

}  // namespace tavrin
