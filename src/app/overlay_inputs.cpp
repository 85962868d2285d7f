/*
 * Collects what one frame's canvas overlays need from the application state, leaving the selection
 * painting empty while there is no canvas.
 */
#include "app/overlay_inputs.h"

#include "base/wall_clock.h"
#include "interface/selection_overlay.h"

namespace tavrin {

ui::OverlayInputs overlay_inputs(const AppState& state) {
  ui::OverlayInputs in{state.notebook.document, {}, std::nullopt, system_wall_clock().now().secs, {}};
  if (state.canvas) {
    // The window is used unchecked here, so a state that holds a canvas must hold a window too.
    const float scale = static_cast<float>(state.window->scale_factor());
    in.selection = selection_overlay(state.editing.selection, state.notebook.document.current_page().strokes,
                                     state.canvas->view.viewport, scale);
  }
  if (state.editing.make_space_drag.active) in.make_space = state.editing.make_space_drag;
  in.sidebar_side = state.settings.sidebar_side;
  in.paper_theme = state.settings.paper_theme;
  return in;
}

}  // namespace tavrin
