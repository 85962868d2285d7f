// Where the UI thread, the sync thread and the short worker threads of the Nextcloud
// connection meet: one record under one mutex, with a condition variable on which only the
// sync thread waits. The UI thread holds the SyncHandle and reads the record only as a
// snapshot (sync_view_snapshot). No network or disk work is done while the mutex is held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "sync/nextcloud_http.h"

namespace tavrin {

struct Sharee {
  std::string label;
  std::string share_with;
  uint8_t share_type = 0;  // the server's number; 1 is a group
};

struct ShareeSearch {
  std::string query;  // trimmed
  std::vector<Sharee> results;
};

struct OwnShare {
  std::string share_id;
  std::string label;
  bool is_group = false;
};

struct ShareOverview {
  std::optional<ShareeSearch> sharee_search;
  std::optional<std::string> share_message;
  std::optional<std::string> display_name;
  std::map<std::string, std::string> incoming_shares;     // share folder -> owner's display name
  std::map<std::string, std::vector<OwnShare>> own_shares;  // notebook folder -> its shares
  bool shares_loaded = false;
};

namespace sync_status {
// Compared whole, so that the interface can tell a status it has not shown yet.
struct NotConnected {
  friend bool operator==(const NotConnected&, const NotConnected&) = default;
};
struct Connecting {
  friend bool operator==(const Connecting&, const Connecting&) = default;
};
struct UntrustedCertificate {
  std::string server;
  std::string fingerprint;
  net::CertificateProblems problems;  // why the standard check refused it
  friend bool operator==(const UntrustedCertificate&, const UntrustedCertificate&) = default;
};
struct WaitingForLogin {
  std::string url;  // the browser login's address
  // The address is on another host than the server: it was not opened, the user is asked first.
  bool elsewhere = false;
  friend bool operator==(const WaitingForLogin&, const WaitingForLogin&) = default;
};
struct Idle {
  std::optional<int64_t> last_round;  // Unix seconds of the last successful round
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Syncing {
  friend bool operator==(const Syncing&, const Syncing&) = default;
};
struct Offline {
  std::string message;
  friend bool operator==(const Offline&, const Offline&) = default;
};
struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};
}  // namespace sync_status

using SyncStatus = std::variant<sync_status::NotConnected, sync_status::Connecting, sync_status::UntrustedCertificate,
                                sync_status::WaitingForLogin, sync_status::Idle, sync_status::Syncing,
                                sync_status::Offline, sync_status::Error>;

using SyncClock = std::chrono::steady_clock;

struct SyncShared {
  std::mutex mutex;
  std::condition_variable wake;  // only the sync thread waits on it

  std::filesystem::path local_root;
  std::optional<std::string> open_notebook;
  std::optional<std::string> notebook_filter;
  bool read_only = false;
  bool editing = false;
  std::optional<Account> login_result;
  ShareOverview overview;
  SyncStatus status = sync_status::NotConnected{};
  // Unix seconds of the first round of the present run of rounds that found the server
  // unreachable; none once a round gets through, fails otherwise, or the thread is restarted.
  std::optional<int64_t> offline_since;
  SyncClock::time_point deadline = SyncClock::now();
  uint64_t generation = 0;
  bool changed = false;
  bool stop = false;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct SyncHandle {
  std::optional<Account> account;
  std::shared_ptr<SyncShared> shared = std::make_shared<SyncShared>();
  std::optional<std::thread> thread;
  std::optional<CancelFlag> login_cancel;

  SyncHandle() = default;
  SyncHandle(const SyncHandle&) = delete;
  SyncHandle& operator=(const SyncHandle&) = delete;
  // A running thread is detached, without setting `stop`: it ends with the process.
  ~SyncHandle();
};

struct SyncView {
  std::optional<std::string> account_label;  // "{login}@{host[:port][path]}"
  SyncStatus status;
  bool insecure = false;  // the server address begins with "http://"
  ShareOverview overview;
  std::optional<int64_t> offline_since;  // as in SyncShared
};

void set_sync_status(SyncShared& shared, SyncStatus status);
// A round no later than `delay_seconds` from now; nothing without a sync thread.
void request_sync(SyncHandle& handle, uint64_t delay_seconds);
void set_sync_root(SyncHandle& handle, const std::filesystem::path& root);
SyncView sync_view_snapshot(const SyncHandle& handle);
// Tells a running sync thread to end and lets go of it, never waiting for it.
void stop_sync_thread(SyncHandle& handle);

// The label's host text of a server address: host, ":port" when named, path without
// trailing "/"; the address itself when it does not parse.
std::string account_host_text(const std::string& server);

}  // namespace tavrin
