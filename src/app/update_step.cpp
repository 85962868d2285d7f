#include "app/update_step.h"

namespace tavrin {

bool update_step(AppState& state) {
  if (!state.workers.updater) return false;
  const bool changed = poll_update_worker(*state.workers.updater);
  const bool moving = state.ui.windows.update_centre_open && update_busy(state.workers.updater->state);
  if (!changed && !moving) return false;
  if (state.window) state.window->request_redraw();
  return true;
}

}  // namespace tavrin
