// The autosave worker: one thread that runs save jobs one at a time, in arrival order, through
// a PageStore, and answers each with a result. It owns the snapshots it was sent and nothing
// else; a job that throws ends only that job.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "autosave/messages.h"
#include "base/channel.h"
#include "autosave/page_store.h"

namespace tavrin {

// The handle of a running (or ended) worker thread.
struct AutosaveWorker {
  std::thread thread;
  // Set as the very last step of the thread function, so true means it has returned.
  std::shared_ptr<const std::atomic<bool>> finished;

  bool has_finished() const { return finished && finished->load(std::memory_order_acquire); }
};

// Starts a worker on the two channel ends. Failing to start a thread ends the program.
AutosaveWorker spawn_autosave_worker(Receiver<AutosaveRequest> requests, Sender<AutosaveResult> results,
                                     std::shared_ptr<PageStore> store);

// The worker's body: serves requests until Stop or until every request sender is gone. A send
// of a result to a receiver that is gone is ignored.
void autosave_worker_loop(Receiver<AutosaveRequest>& requests, Sender<AutosaveResult>& results, PageStore& store);

}  // namespace tavrin
