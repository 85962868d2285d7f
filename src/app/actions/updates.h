// What the update actions do with the updater: a release check or a download started (a job
// whose thread cannot start ends in the Error state at once, never waiting in Checking or
// Installing), the verified download installed with its outcome as a toast (an opener that
// cannot start is an error, never a success), an address or folder handed to the desktop
// (https and local folders only), and the server settings replaced for this run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace tavrin::actions {

void check_for_updates_now(AppState& state);
void install_update(AppState& state, const GiteaAsset& asset);
// "Update gestartet / geöffnet", or the error toast "Update-Fehler: {err}".
void apply_update(AppState& state, const std::string& file);
// A refusal or failure of the opener is ignored.
void open_target(std::string_view target);
// Memory only, and the toast says so: "Server-Einstellungen gelten bis zum Beenden des Programms".
void save_update_server_settings(AppState& state, std::string server, std::optional<std::string> token);

}  // namespace tavrin::actions
