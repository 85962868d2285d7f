// The Nextcloud account: connecting through the browser login, cancelling it, disconnecting.
// Each starts its work and returns; the outcome comes back through the sync record.
#include "app/actions/nextcloud.h"

#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "i18n/i18n.h"
#include "interface/toast.h"
#include "storage/paths.h"
#include "sync/disconnect.h"
#include "sync/login_flow.h"
#include "update/install.h"

namespace tavrin::actions {

// Passes the user's account requests to the sync layer through the shared record in
// state.workers.sync, then asks for a new frame. Opening the login page works from a snapshot of
// that record and goes ahead only while its status is waiting for a login. Disconnecting is the
// one request with a result to show at once: a list of what could not be removed, which decides
// between the plain message and the error message.
bool open_login_page(const AppState& state, const std::string& target) {
  const SyncView view = sync_view_snapshot(state.workers.sync);
  const auto* waiting = std::get_if<sync_status::WaitingForLogin>(&view.status);
  if (!waiting || waiting->url != target) return false;
  (void)spawn_detached("xdg-open", {target});
  return true;
}

void run(AppState& state, action::NextcloudConnect& a, ActionFrame&) {
  nextcloud_connect(state.workers.sync, a.server, a.pinned_cert);
  request_redraw(state);
}

void run(AppState& state, action::CancelNextcloudLogin&, ActionFrame&) {
  cancel_nextcloud_login(state.workers.sync);
  request_redraw(state);
}

void run(AppState& state, action::NextcloudDisconnect&, ActionFrame&) {
  const std::vector<std::string> failed = nextcloud_disconnect(state.workers.sync, *state.workers.secrets, {config_dir(), data_dir()});
  if (failed.empty()) {
    toast(state, std::string(tr("Nextcloud getrennt – die Notizbücher bleiben auf diesem Gerät")));
  } else {
    std::string list;
    // The separator goes before every entry but the first, so the two entries a and b become "a;
    // b".
    for (const std::string& f : failed) list += (list.empty() ? "" : "; ") + f;
    set_error_toast(state.ui.overlays.toast, format_named(tr("Nextcloud getrennt, aber nicht entfernt: {failed}"), {{"failed", list}}),
                    std::chrono::steady_clock::now());
  }
  request_redraw(state);
}

}  // namespace tavrin::actions
