#include "app/presence_step.h"

#include <chrono>

#include "base/wall_clock.h"
#include "shell/presence_upkeep.h"
#include "storage/paths.h"
#include "interface/sync_view_refresh.h"
#include "interface/toast.h"
#include "sync/sync_shared.h"

namespace tavrin {
namespace {

// A presence file written or removed reaches the server with the next round, 2 s away.
constexpr uint64_t kPresenceSyncDelay = 2;

}  // namespace

void presence_step(AppState& state, bool tick) {
  // The interface's copy of the sync record follows it on the watch's tick.
  if (tick && refresh_sync_view(state.ui.windows.sync_view, sync_view_snapshot(state.workers.sync)) && state.window) {
    state.window->request_redraw();
  }
  const SyncView& view = state.ui.windows.sync_view;
  const bool shared = notebook_counts_as_shared(view.account_label.has_value(), state.notebook.manifest.id,
                                                view.overview.own_shares.contains(state.notebook.manifest.id));
  const uint64_t unix_secs = system_wall_clock().now().secs;
  OwnPresenceInputs in;
  in.shared = shared;
  in.now = system_monotonic_clock().now();
  // The device name is read from the system each time, so only when it is needed.
  std::string own_file_name;
  if (shared) {
    in.device = device_name();
    in.name = presence_name(view.overview.display_name, in.device);
    in.notebook_dir = state.notebook.notebook_dir;
    in.page_id = state.notebook.document.current_page().id;
    in.unix_secs = unix_secs;
    own_file_name = presence_file_name_for(in.device);
  } else if (state.notebook.presence) {
    own_file_name = presence_file_name();
  }
  // Written on the writer's thread; a finished change asks for the sync round.
  if (std::optional<PresenceJob> job = own_presence_job(state.notebook.presence, in, own_file_name)) {
    state.workers.presence_writer.submit(std::move(*job));
  }
  if (state.workers.presence_writer.take_changed()) request_sync(state.workers.sync, kPresenceSyncDelay);

  if (!tick) return;
  PresenceListChange change = replace_presence_list(
      state.ui.overlays.presence_list, current_presence_list(shared, state.notebook.notebook_dir, own_file_name, unix_secs));
  if (change.toast) set_toast(state.ui.overlays.toast, std::move(*change.toast), std::chrono::steady_clock::now());
  if (change.changed) state.window->request_redraw();
}

}  // namespace tavrin
