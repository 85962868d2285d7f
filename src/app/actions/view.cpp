// The view: zoom about the window centre, back to the start, scrolling to a height, and the
// frame's list of missing PDF thumbnails.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState& state, action::ZoomIn&, ActionFrame&) { zoom_about_centre(state, 1.25f); }
void run(AppState& state, action::ZoomOut&, ActionFrame&) { zoom_about_centre(state, 0.8f); }

void run(AppState& state, action::ZoomReset&, ActionFrame&) {
  reset_zoom(state);
  request_redraw(state);
}

void run(AppState& state, action::ScrollTo& a, ActionFrame&) {
  // The program has no inertial scrolling yet, so no glide is there to stop.
  if (state.canvas) {
    scroll_to_y(state.canvas->view, a.y);
    update_camera(*state.canvas);
  }
  request_redraw(state);
}

void run(AppState&, action::RequestPdfThumbnails& a, ActionFrame& frame) {
  // No redraw: the frame serves the list after the last action.
  frame.thumbnails = std::move(a.requests);
}

}  // namespace tavrin::actions
