/*
 * Runs the background loop that waits for a deadline, does one round with its shares pass and
 * publishes the outcome for the UI. The order inside a round matters: take the process-wide turn,
 * copy the settings, load the state, sync, save, refresh the shares, release the turn, publish.
 * The record's mutex is not held during the sync itself. A start raises the generation, so a
 * replaced thread finds itself out of date at its next check and ends.
 */
#include "sync/sync_thread.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/wall_clock.h"
#include "i18n/i18n.h"
#include "net/http_client.h"
#include "storage/paths.h"
#include "sync/dav_client.h"
#include "sync/shares_pass.h"
#include "sync/sync_state.h"

namespace tavrin {
namespace {

constexpr auto kRoundInterval = std::chrono::seconds(30);
constexpr auto kSharedNotebookInterval = std::chrono::seconds(10);
constexpr auto kDeferredInterval = std::chrono::seconds(4);
constexpr const char* kStateFileName = "nextcloud-sync.json";
constexpr const char* kServerFolder = "tavrin";

// The rounds of every sync thread of the process take turns: a replaced thread may still be in
// the middle of a round when its successor is due. Never destroyed: detached threads may hold
// it at exit.
std::mutex& round_turn() {
  static std::mutex* turn = new std::mutex;
  return *turn;
}

// A thread works on its own copies, and its shared_ptr keeps the record alive when the SyncHandle
// is destroyed before the detached thread ends.
struct SyncThread {
  Account account;
  std::shared_ptr<SyncShared> shared;
  uint64_t generation = 0;
  SyncThreadParts parts;
};

// With the record's mutex held.
bool is_current(const SyncShared& shared, uint64_t generation) {
  // `stop` alone would not do: a restart clears it again, perhaps before the old thread has
  // looked. The generation still tells the two apart.
  return !shared.stop && shared.generation == generation;
}

bool still_current(const SyncThread& t) {
  std::lock_guard lock(t.shared->mutex);
  return is_current(*t.shared, t.generation);
}

// A status only while the thread is still the current one, so a replaced thread never
// overwrites its successor's.
void publish_status(const SyncThread& t, SyncStatus status) {
  std::lock_guard lock(t.shared->mutex);
  if (is_current(*t.shared, t.generation)) t.shared->status = std::move(status);
}

// Waits until a round is due; false when the thread is to end.
bool wait_until_due(const SyncThread& t) {
  SyncShared& shared = *t.shared;
  std::unique_lock lock(shared.mutex);
  while (is_current(shared, t.generation)) {
    // Copied because request_sync may change the shared deadline while the wait has released the
    // mutex. A wake-up for whatever reason, spurious ones included, goes back through both checks.
    const SyncClock::time_point deadline = shared.deadline;
    if (SyncClock::now() >= deadline) return true;
    shared.wake.wait_until(lock, deadline);
  }
  return false;
}

struct RoundStart {
  std::filesystem::path local_root;
  RoundOptions options;
};

// The round begins: Syncing, the next one 30 s away, the root and options copied. None when
// the thread is no longer the current one.
std::optional<RoundStart> begin_round(const SyncThread& t) {
  SyncShared& shared = *t.shared;
  std::lock_guard lock(shared.mutex);
  if (!is_current(shared, t.generation)) return std::nullopt;
  shared.status = sync_status::Syncing{};
  // Counted from the start and set before the work, so a request_sync during the round can still
  // bring the next one forward. A round of 40 s finds its deadline passed and is followed at once
  // by another.
  shared.deadline = SyncClock::now() + kRoundInterval;
  RoundStart start;
  start.local_root = shared.local_root;
  start.options.open_notebook = shared.open_notebook;
  start.options.notebook_filter = shared.notebook_filter;
  start.options.read_only = shared.read_only;
  start.options.editing = shared.editing;
  // Takes the record's mutex, which is not recursive, so it must not be called while that mutex is
  // held. It owns a shared_ptr and stays valid if the handle goes away.
  start.options.editing_now = [shared = t.shared] {
    std::lock_guard lock(shared->mutex);
    return EditingNow{shared->open_notebook, shared->editing};
  };
  return start;
}

bool report_has_counts(const Report& r) {
  return !r.downloaded.empty() || r.uploaded > 0 || r.deleted_local > 0 || r.deleted_remote > 0 || r.conflicts > 0 ||
         r.merged > 0 || r.deferred > 0;
}

// Uploads and deletions on the server leave the local files as they are, so a round of only these
// does not set `changed`.
bool report_changed_files(const Report& r) { return !r.downloaded.empty() || r.deleted_local > 0 || r.conflicts > 0; }

bool open_notebook_is_shared(const RoundOptions& options, const ShareOverview& overview) {
  if (!options.open_notebook) return false;
  const std::string& name = *options.open_notebook;
  return name.starts_with("@share-") || overview.own_shares.contains(name);
}

// Needs the mutex held. The caller is the thread that does the waiting, so no notify is needed. A
// round begun at 0 s and ended at 5 s with a shared notebook open moves the deadline from 30 s to
// 15 s; deferred files move it on to 9 s.
void earliest_deadline(SyncShared& shared, std::chrono::seconds from_now) {
  shared.deadline = std::min(shared.deadline, SyncClock::now() + from_now);
}

// What the round and the shares pass came to, published at once under the lock; false when
// the thread was replaced or stopped meanwhile and published nothing.
bool publish_round(const SyncThread& t, const RoundOptions& options,
                   const Result<Report, NextcloudError>& result, ShareOverview overview, bool shares_changed) {
  SyncShared& shared = *t.shared;
  std::lock_guard lock(shared.mutex);
  if (!is_current(shared, t.generation)) return false;
  // The share operations' outcomes written during the round are newer than the copy's.
  overview.sharee_search = std::move(shared.overview.sharee_search);
  overview.share_message = std::move(shared.overview.share_message);
  if (open_notebook_is_shared(options, overview)) earliest_deadline(shared, kSharedNotebookInterval);
  shared.overview = std::move(overview);
  shared.changed = shared.changed || shares_changed;
  if (result) {
    const Report& report = *result;
    if (report_changed_files(report)) shared.changed = true;
    if (report_has_counts(report)) {
      std::printf("[Nextcloud] %s\n", report_text(report).c_str());
      std::fflush(stdout);
      if (report.deferred > 0) earliest_deadline(shared, kDeferredInterval);
    }
    shared.status = sync_status::Idle{static_cast<int64_t>(system_wall_clock().now().secs)};
    shared.offline_since.reset();
  } else if (result.error().kind == NextcloudErrorKind::Unreachable) {
    shared.status = sync_status::Offline{result.error().text};
    // Set by the first unreachable round of a run: failures at 100 s and 130 s leave it at 100.
    if (!shared.offline_since) shared.offline_since = static_cast<int64_t>(system_wall_clock().now().secs);
  } else {
    shared.status = sync_status::Error{nextcloud_error_message(result.error())};
    shared.offline_since.reset();
  }
  return true;
}

// One round with its shares pass; false when the thread is to end.
bool run_round(const SyncThread& t, RemoteStore& store, const std::filesystem::path& state_file,
               const std::string& remote_label) {
  std::unique_lock turn(round_turn());
  // Only after the turn is taken: that wait may be long, and the thread may have been replaced or
  // the settings changed meanwhile.
  std::optional<RoundStart> start = begin_round(t);
  if (!start) return false;

  // Read from disk each round, inside the turn, so a new thread starts from what its predecessor
  // saved.
  SyncState state = load_sync_state(state_file, start->local_root, remote_label);
  Result<Report, NextcloudError> result = t.parts.round(store, start->local_root, state, start->options);
  // A thread stopped by a disconnect must not write back the state file the disconnect removed.
  if (!still_current(t)) return false;
  // Saved after a failed round too, since the round updates `state` as it goes and finished
  // transfers would otherwise be forgotten. A failed save is only logged.
  if (auto saved = save_sync_state(state, state_file); !saved) {
    std::fprintf(stderr, "[Nextcloud] Sync-Stand nicht gespeichert: %s\n", saved.error().c_str());
  }

  ShareOverview overview;
  {
    std::lock_guard lock(t.shared->mutex);
    overview = t.shared->overview;
  }
  if (!overview.display_name && still_current(t)) {
    if (auto user = t.parts.fetch_user(t.account)) overview.display_name = display_name_of(*user, t.account.user_id);
  }
  bool shares_changed = false;
  // The shares pass writes into the local copy, so the record's mutex is not held meanwhile; after
  // a failed round it is skipped.
  if (result && still_current(t)) shares_changed = t.parts.shares(t.account, start->local_root, start->options, overview);
  turn.unlock();

  return publish_round(t, start->options, result, std::move(overview), shares_changed);
}

void run_sync_thread(const SyncThread& t) {
  const std::optional<std::filesystem::path> data = t.parts.data_folder();
  if (!data) {
    publish_status(t, sync_status::Error{std::string(tr("Kein Datenordner"))});
    return;
  }
  const std::filesystem::path state_file = *data / kStateFileName;
  auto store = t.parts.make_store(t.account);
  if (!store) {
    publish_status(t, sync_status::Error{nextcloud_error_message(store.error())});
    return;
  }
  // load_sync_state compares this label, so another server or user starts from an empty record.
  // kServerFolder is not part of it: changing that folder alone keeps the old record.
  const std::string remote_label = t.account.server + "/" + t.account.user_id;
  while (wait_until_due(t)) {
    if (!run_round(t, **store, state_file, remote_label)) return;
  }
}

}  // namespace

std::string display_name_of(const JsonValue& user, const std::string& user_id) {
  for (const char* key : {"display-name", "displayname"}) {
    if (const JsonValue* name = user.find(key); name && name->kind == JsonKind::String) {
      return name->string.empty() ? user_id : name->string;
    }
  }
  return user_id;
}

SyncThreadParts sync_thread_parts() {
  SyncThreadParts parts;
  parts.data_folder = [] { return data_dir(); };
  parts.make_store = [](const Account& account) -> Result<std::unique_ptr<RemoteStore>, NextcloudError> {
    auto client = dav_url(account, kServerFolder);
    if (!client) return make_error(std::move(client).error());
    return std::unique_ptr<RemoteStore>(std::make_unique<DavClient>(std::move(client).value()));
  };
  parts.round = [](RemoteStore& store, const std::filesystem::path& root, SyncState& state,
                   const RoundOptions& options) { return sync_once(store, root, state, options); };
  parts.fetch_user = [](const Account& account) { return ocs_request(account, "GET", "ocs/v2.php/cloud/user", {}); };
  parts.shares = [](const Account& account, const std::filesystem::path& root, const RoundOptions& options,
                    ShareOverview& overview) { return sync_shares(account, root, options, overview); };
  return parts;
}

void start_sync_thread(SyncHandle& handle, const Account& account) {
  start_sync_thread(handle, account, sync_thread_parts());
}

void start_sync_thread(SyncHandle& handle, const Account& account, SyncThreadParts parts) {
  net::http_global_init();
  stop_sync_thread(handle);
  SyncThread t{account, handle.shared, 0, std::move(parts)};
  {
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->stop = false;
    // Raised under the same lock that clears `stop`; otherwise the old thread could see `stop`
    // false with its own generation still current and carry on.
    handle.shared->generation += 1;
    handle.shared->status = sync_status::Idle{};
    handle.shared->offline_since.reset();
    handle.shared->deadline = SyncClock::now();
    t.generation = handle.shared->generation;
  }
  if (handle.thread && handle.thread->joinable()) handle.thread->detach();
  handle.thread.reset();
  try {
    handle.thread.emplace([t = std::move(t)] {
      pthread_setname_np(pthread_self(), "nextcloud-sync");
      // An exception leaving a thread's function would end the whole process.
      try {
        run_sync_thread(t);
      } catch (const std::exception& e) {
        publish_status(t, sync_status::Error{e.what()});
      }
    });
  } catch (const std::system_error& e) {
    // The thread could not be created: `handle.thread` stays empty, so request_sync does nothing
    // until another start succeeds.
    set_sync_status(*handle.shared, sync_status::Error{e.what()});
  }
  handle.account = account;
}

}  // namespace tavrin
