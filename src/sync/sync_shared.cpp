/*
 * Lets the owner of a SyncHandle steer a sync thread without waiting for it. Requests change the
 * shared record under its mutex and notify the condition variable once the lock is released; the
 * woken thread then rereads the record. Stopping sets a flag and detaches, so the thread may still
 * be running afterwards.
 */
#include "sync/sync_shared.h"

#include "net/url.h"

namespace tavrin {

SyncHandle::~SyncHandle() {
  if (thread && thread->joinable()) thread->detach();
}

void set_sync_status(SyncShared& shared, SyncStatus status) {
  std::lock_guard lock(shared.mutex);
  shared.status = std::move(status);
}

void request_sync(SyncHandle& handle, uint64_t delay_seconds) {
  if (!handle.thread) return;
  SyncShared& shared = *handle.shared;
  bool wake = false;
  {
    std::lock_guard lock(shared.mutex);
    SyncClock::time_point t = SyncClock::now() + std::chrono::seconds(delay_seconds);
    // Only moves the round earlier: with one due in 4 s, a request for 10 s changes nothing, while
    // a request for 0 s wakes the thread.
    if (t < shared.deadline) {
      shared.deadline = t;
      wake = true;
    }
  }
  if (wake) shared.wake.notify_all();
}

void set_sync_root(SyncHandle& handle, const std::filesystem::path& root) {
  {
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->local_root = root;
  }
  request_sync(handle, 0);
}

std::string account_host_text(const std::string& server) {
  auto url = net::parse_url(server);
  if (!url) return server;
  std::string text = url->host;
  if (!url->port.empty()) text += ":" + url->port;
  std::string path = url->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return text + path;
}

SyncView sync_view_snapshot(const SyncHandle& handle) {
  SyncView view;
  std::lock_guard lock(handle.shared->mutex);
  view.status = handle.shared->status;
  if (handle.account) {
    view.account_label = handle.account->login_name + "@" + account_host_text(handle.account->server);
    view.insecure = handle.account->server.rfind("http://", 0) == 0;
  }
  view.overview = handle.shared->overview;
  view.offline_since = handle.shared->offline_since;
  return view;
}

void stop_sync_thread(SyncHandle& handle) {
  if (!handle.thread) return;
  std::thread thread = std::move(*handle.thread);
  handle.thread.reset();
  {
    std::lock_guard lock(handle.shared->mutex);
    // Set under the mutex so that a thread between its check and its wait cannot miss the notify.
    handle.shared->stop = true;
  }
  handle.shared->wake.notify_all();
  if (thread.joinable()) thread.detach();
}

}  // namespace tavrin
