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
  // A jump of the scroll bar ends a glide, which would carry the view on from where it was.
  reset_fling_tracker(state.input.touch.fling);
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
