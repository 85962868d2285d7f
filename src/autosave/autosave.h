// The autosave: every change to a page or to the page list becomes a snapshot in a queue held
// here; the idle step sends due snapshots to the worker (1.5 s after the last change or 10 s
// after the first unsaved one), collects its answers, retries failures with back-off
// (1 s doubling to 30 s) and restarts an ended worker at most three times. Flush, shutdown and
// the end of the record wait for the worker.
//
// Everything here runs on the UI thread, which owns the record; the worker sees only copies.
// Queuing never fails and never blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "autosave/failure_notice.h"
#include "autosave/messages.h"
#include "model/snapshot.h"
#include "autosave/worker.h"
#include "base/channel.h"
#include "base/clock.h"
#include "base/result.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/page.h"
#include "model/save_status.h"
#include "autosave/page_store.h"

namespace tavrin {

using Duration = std::chrono::steady_clock::duration;

struct SaveRetry {
  Instant next_try{};  // not sent again before this
  Duration backoff{};  // added to the time of the next failure
};

// A job sent to the worker and not answered yet. Its snapshot is kept so that it can go back
// into the queue when the worker ends before answering.
// The manifest's is the one the worker was given, not a copy of it.
using UnansweredJob = std::variant<PageData, std::shared_ptr<NotebookManifest>>;

struct Autosave {
  // Both channels, the first worker, empty queue, status Saved, switched on.
  Autosave(std::filesystem::path dir, std::shared_ptr<PageStore> store, std::shared_ptr<Clock> clock);
  // drop_autosave.
  ~Autosave();
  Autosave(const Autosave&) = delete;
  Autosave& operator=(const Autosave&) = delete;

  Sender<AutosaveRequest> requests;
  Receiver<AutosaveResult> results;
  std::filesystem::path dir;  // the open notebook; every job carries a copy
  std::vector<std::string> errors;  // failure texts since the autosave was last clean
  std::optional<NotebookManifest> pending_manifest;
  // The storage of the last manifest snapshot saved, once the worker has let go of it: the next
  // snapshot is written into it, so that a long page list is not allocated and copied anew at
  // every change.
  std::optional<NotebookManifest> spare_manifest;
  Duration debounce = std::chrono::milliseconds(1500);
  Duration max_delay = std::chrono::seconds(10);
  std::optional<Instant> first_dirty;  // first change queued since the last dispatch
  std::optional<Instant> last_dirty;   // latest such change
  std::optional<SaveRetry> manifest_retry;
  std::map<uint64_t, PageData> pending_pages;  // at most one snapshot per page, the newest
  std::map<uint64_t, SaveRetry> page_retries;
  std::shared_ptr<PageStore> store;
  std::shared_ptr<Clock> clock;
  uint64_t in_flight = 0;  // jobs sent and not answered
  // The snapshots of the jobs in flight, in the order sent (the worker answers in that order).
  std::deque<UnansweredJob> unanswered;
  std::optional<AutosaveWorker> worker;
  uint32_t restarts = 0;  // never above 3
  bool disabled = false;
  SaveStatus status = SaveStatus::Saved;
  FailureNotice failure_notice;  // the causes the interface was told of in this failure
  // While switched off (the notebook could not be locked): ids of writable pages whose changes
  // reached the queue and were thrown away. They keep the status from claiming Saved and are
  // reported by the next flush.
  std::set<uint64_t> dropped_pages;
};

inline constexpr uint32_t kMaxAutosaveRestarts = 3;

// ---- queuing ----

// Queues a snapshot of the page and of the manifest. Nothing for a page that is not loaded or
// is read-only; nothing is queued while switched off.
void queue_page_save(Autosave& autosave, const Page& page, const NotebookManifest& manifest);
// Queues a snapshot of the manifest alone; nothing while switched off.
void request_manifest_save(Autosave& autosave, const NotebookManifest& manifest);
// sync_manifest_pages, then queue_page_save of the current page.
void touch_current_page(Autosave& autosave, const Document& doc, NotebookManifest& manifest);

// True while the autosave holds something of the page: a snapshot waiting, being written or to
// be retried, or changes thrown away while switched off. Memory is then the only full copy of
// what the page should be.
bool autosave_holds_page(const Autosave& autosave, uint64_t page_id);

// Switching off throws every queued snapshot away. The status becomes Saved only when nothing
// was thrown away and nothing is in flight. Switching on after being off forgets the dropped
// pages (they belonged to the notebook that could not be locked) and shows Saved when nothing
// is queued or in flight.
void set_autosave_disabled(Autosave& autosave, bool off);

// ---- the idle step ----

// Collects the worker's answers, then sends what is due. Does nothing while switched off.
void poll_autosave(Autosave& autosave);
// Sends every due snapshot, the manifest before the pages.
void dispatch_pending(Autosave& autosave);
// Replaces an ended (or absent) worker, at most three times in the life of the record; true
// when a new worker was started. The snapshots of the old worker's unanswered jobs go back
// into the queue unless a newer one of the same page (or manifest) waits there.
bool restart_autosave_worker(Autosave& autosave);

// ---- flush and the end ----

// Sends everything pending at once (retry times cleared) and waits until the worker has
// answered it. Blocks the calling thread without a time limit.
Status<AutosaveError> flush_autosave(Autosave& autosave);
// Flush, then stop and join the worker. The record stays usable; a later dispatch starts a
// worker again (counted as a restart).
Status<AutosaveError> shutdown_autosave(Autosave& autosave);
// The end of the record: shuts a running worker down (a failure is written to standard error)
// and releases the queue. Run by the destructor.
void drop_autosave(Autosave& autosave);

}  // namespace tavrin
