/*
 * Carries out the update actions on the updater held in the app state; without one, all but the
 * opening of a target return at once and show nothing. A check or install is only started here,
 * whereas applying a download waits for the call's result and shows it as a toast.
 */
#include "app/actions/updates.h"

#include <chrono>

#include "app/actions/effects.h"
#include "i18n/i18n.h"
#include "interface/toast.h"
#include "update/install.h"
#include "update/updater.h"

namespace tavrin::actions {

void check_for_updates_now(AppState& state) {
  if (!state.workers.updater) return;
  start_release_check(*state.workers.updater);
  request_redraw(state);
}

void install_update(AppState& state, const GiteaAsset& asset) {
  if (!state.workers.updater) return;
  start_update_install(*state.workers.updater, asset.name, asset.browser_download_url);
  request_redraw(state);
}

void apply_update(AppState& state, const std::string& file) {
  if (!state.workers.updater) return;
  const Updater& updater = *state.workers.updater;
  // The path comes from the caller but the digest from the updater, so both must belong to the
  // same download.
  auto applied = apply_downloaded_update(updater.install_kind, file, updater.ready_digest);
  if (applied) {
    toast(state, std::string(tr("Update gestartet / geöffnet")));
  } else {
    // The template is translated before {err} is filled in, so the lookup key stays the same for
    // every error.
    set_error_toast(state.ui.overlays.toast, format_named(tr("Update-Fehler: {err}"), {{"err", applied.error()}}),
                    std::chrono::steady_clock::now());
  }
  request_redraw(state);
}

void open_target(std::string_view target) { (void)open_with_desktop(target); }

void save_update_server_settings(AppState& state, std::string server, std::optional<std::string> token) {
  if (!state.workers.updater) return;
  state.workers.updater->settings.server = std::move(server);
  // Passing no token clears the one held before.
  state.workers.updater->settings.token = std::move(token);
  toast(state, std::string(tr("Server-Einstellungen gelten bis zum Beenden des Programms")));
  request_redraw(state);
}

}  // namespace tavrin::actions
