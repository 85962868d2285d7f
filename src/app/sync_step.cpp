/*
 * Exchanges state between the application and the sync thread through the mutex-guarded
 * SyncShared. sync_step writes what the thread needs to know, takes a finished login and the
 * changed flag out under the lock, and acts on them after releasing it. A login leads to
 * store_login_result, which starts the sync thread unless writing the account fails.
 * start_sync_from_account_file reaches the same thread start from a stored account.
 */
#include "app/sync_step.h"

#include "app/app_services.h"
#include "app/notebook_switch.h"
#include "i18n/i18n.h"
#include "interface/toast.h"
#include "storage/paths.h"
#include "sync/account_file.h"
#include "sync/disconnect.h"
#include "sync/sync_thread.h"

namespace tavrin {
namespace {

void store_login_result(AppState& state, Account account) {
  // The login is over: its flag is let go without being set.
  state.workers.sync.login_cancel.reset();
  if (const auto dir = config_dir()) {
    if (auto written = write_account_file(*dir, account, *state.workers.secrets); !written) {
      set_sync_status(*state.workers.sync.shared,
                      sync_status::Error{format_named(tr("Zugang nicht gespeichert: {err}"), {{"err", written.error()}})});
      // The server issued a password that is kept nowhere: it must not stay valid there.
      start_revoking_app_password(account);
      // Returns before the thread start, so no syncing begins with a password that is being
      // revoked.
      return;
    }
  }
  start_sync_thread(state.workers.sync, account);
}

}  // namespace

bool sync_busy(const SyncStatus& status) {
  return std::holds_alternative<sync_status::Connecting>(status) ||
         std::holds_alternative<sync_status::WaitingForLogin>(status) ||
         std::holds_alternative<sync_status::Syncing>(status);
}

void sync_step(AppState& state) {
  std::optional<Account> login;
  bool changed = false;
  {
    SyncShared& shared = *state.workers.sync.shared;
    std::lock_guard lock(shared.mutex);
    // Unsaved changes, a stroke under way by either input path, or an open text edit each count as
    // editing.
    shared.editing = shown_save_status(state) != SaveStatus::Saved || state.input.live_stroke || state.input.pen_stroke ||
                     state.ui.tools.text_edit.has_value();
    std::string folder = state.notebook.notebook_dir.filename().string();
    if (shared.open_notebook != folder) shared.open_notebook = std::move(folder);
    login = std::move(shared.login_result);
    // Moving out of an optional leaves it engaged with a moved-from value; without the reset the
    // next step would take the same login again.
    shared.login_result.reset();
    changed = shared.changed;
    shared.changed = false;
  }
  // Runs outside the lock, so writing the account file does not keep the sync thread waiting for
  // the mutex.
  if (login) store_login_result(state, std::move(*login));
  if (changed) {
    // Setting the next check to the present makes it due at once instead of after the usual
    // interval.
    if (state.notebook.disk_watch) state.notebook.disk_watch->next_check = system_monotonic_clock().now();
    refresh_library_now(state);
  }
  // Only the status is compared: a whole view, with its share lists, is not copied every step.
  bool shown_differs = false;
  {
    std::lock_guard lock(state.workers.sync.shared->mutex);
    shown_differs = state.workers.sync.shared->status != state.ui.windows.sync_view.status;
  }
  if ((changed || shown_differs) && state.window) state.window->request_redraw();
}

void start_sync_from_account_file(AppState& state) {
  const auto dir = config_dir();
  if (!dir) return;
  AccountRead read = read_account_file(*dir, *state.workers.secrets);
  // Notice and account are handled independently, so a read that yields both shows the message and
  // still starts syncing.
  if (read.notice) set_error_toast(state.ui.overlays.toast, std::move(*read.notice), std::chrono::steady_clock::now());
  if (read.account) start_sync_thread(state.workers.sync, *read.account);
}

}  // namespace tavrin
