#include "app/page_navigation.h"

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/text_layout.h"

namespace tavrin {

void CanvasPageNavigation::sync_renderer_page(Page& page) { state_.canvas->sync_renderer_page(page); }

void CanvasPageNavigation::set_hidden_stroke(std::optional<uint64_t> stroke_id) {
  state_.canvas->set_hidden_stroke(stroke_id);
}

CanvasView& CanvasPageNavigation::canvas_view() { return state_.canvas->view; }

void CanvasPageNavigation::update_camera() { gpu::update_camera(*state_.canvas); }

void CanvasPageNavigation::move_ruler(Vec2 offset) {
  // The interface's ruler is the one the canvas copies each frame; both move together.
  if (!state_.ui.ruler) return;
  state_.ui.ruler->centre_x += offset.x;
  state_.ui.ruler->centre_y += offset.y;
  state_.canvas->ruler.centre = Vec2{state_.ui.ruler->centre_x, state_.ui.ruler->centre_y};
}

void CanvasPageNavigation::clear_selection() { actions::clear_selection(state_); }

void AppPageSwitcher::go_to_page(size_t index, bool keep_view) { tavrin::go_to_page(state_, index, keep_view); }

void go_to_page(AppState& state, size_t index, bool keep_view) {
  if (!state.autosave || !state.canvas || !state.window) return;
  CanvasPageNavigation canvas(state);
  const EditOutcome outcome = tavrin::go_to_page(index, keep_view, canvas, state.document, state.manifest,
                                                 *state.autosave, state.notebook_dir, app_text_layouter());
  apply_edit_outcome(state, outcome);
}

void update_pointer_hover(AppState& state, float x_px, float y_px) {
  if (!state.canvas || !state.window) return;
  const PointerHoverState hover{state.document,        state.canvas->view.viewport, state.selection, state.ui.tool,
                                state.continuous_layout, static_cast<float>(state.window->scale_factor())};
  AppPageSwitcher switcher(state);
  tavrin::update_pointer_hover(hover, switcher, x_px, y_px);
}

}  // namespace tavrin
