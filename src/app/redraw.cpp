#include "app/redraw.h"

#include <cstdio>

namespace tavrin {

void redraw(AppState& state, platform::ActiveEventLoop&) {
  Canvas& canvas = *state.canvas;
  switch (render_frame(canvas)) {
    case FrameResult::Reconfigure:
      configure_surface(canvas, canvas.view.surface_width, canvas.view.surface_height);
      break;
    case FrameResult::Timeout: std::fputs("Surface present timeout\n", stderr); break;
    case FrameResult::Done: break;
  }
}

}  // namespace tavrin
