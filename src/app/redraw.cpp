#include "app/redraw.h"

#include <cstdio>

#include "gpu/frame_render.h"
#include "gpu_config.h"
#include "i18n.h"

namespace tavrin {

void redraw(AppState& state, platform::ActiveEventLoop&) {
  gpu::Canvas& canvas = *state.canvas;
  Page& page = state.document.current_page();
  // The page drawn is the current one, with its strokes as they stand now.
  if (page.geometry_dirty) canvas.sync_renderer_page(page);
  switch (gpu::render_frame(canvas, nullptr)) {
    case gpu::FrameResult::Reconfigure:
      gpu::configure_canvas_surface(canvas, canvas.view.surface_width, canvas.view.surface_height,
                                    std::string(tr(no_adapter_message())));
      canvas.sync_renderer_page(page);
      break;
    case gpu::FrameResult::Timeout: std::fputs("Surface present timeout\n", stderr); break;
    case gpu::FrameResult::Done: break;
  }
}

}  // namespace tavrin
