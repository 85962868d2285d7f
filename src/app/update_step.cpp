/*
 * Polls the updater in the idle step and turns what it reports into a toast and redraws; without
 * an updater both functions return false at once.
 */
#include "app/update_step.h"

#include <utility>

#include "app/actions/effects.h"
#include "i18n/i18n.h"

namespace tavrin {

bool poll_updates(AppState& state) {
  if (!state.workers.updater) return false;
  const bool changed = poll_update_worker(*state.workers.updater);
  // Reading the flag also clears it, so one cancelled download gives one toast.
  if (std::exchange(state.workers.updater->download_cancelled, false)) {
    actions::toast(state, std::string(tr("Download abgebrochen")));
    actions::request_redraw(state);
  }
  return changed;
}

bool update_step(AppState& state) {
  if (!state.workers.updater) return false;
  const bool changed = poll_updates(state);
  const bool moving = state.ui.windows.update_centre_open && update_busy(state.workers.updater->state);
  if (!changed && !moving) return false;
  if (state.window) state.window->request_redraw();
  return true;
}

}  // namespace tavrin
