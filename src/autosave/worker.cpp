#include "autosave/worker.h"

#include <string>
#include <utility>

#include "i18n/i18n.h"

namespace tavrin {

namespace {

// Each job's exceptions stop at the job: the caller gets a failure result with its snapshot.
AutosaveResult save_page_job(PageStore& store, AutosaveRequest::SavePage& job) {
  const uint64_t id = job.page.id;
  std::optional<std::string> failure;
  try {
    Status<StorageError> saved = store.save_page(job.dir, job.page);
    if (!saved) failure = saved.error().display();
  } catch (...) {
    // Looked up here, on the worker, in the language of this moment.
    failure = std::string(tr("Worker panic beim Speichern der Seite"));
  }
  AutosaveResult::Page result{id, std::nullopt};
  if (failure) result.error = AutosaveResult::PageFailure{std::move(*failure), std::move(job.page)};
  return AutosaveResult{std::move(result)};
}

AutosaveResult save_manifest_job(PageStore& store, AutosaveRequest::SaveManifest& job) {
  std::optional<std::string> failure;
  try {
    Status<StorageError> saved = store.save_manifest(job.dir, *job.manifest);
    if (!saved) failure = saved.error().display();
  } catch (...) {
    failure = std::string(tr("Worker panic beim Speichern des Manifests"));
  }
  AutosaveResult::Manifest result;
  if (failure) result.error = AutosaveResult::ManifestFailure{std::move(*failure), *job.manifest};
  // Let go before answering: once answered, the queue may write the next snapshot into it.
  job.manifest.reset();
  return AutosaveResult{std::move(result)};
}

struct MarkFinished {
  std::shared_ptr<std::atomic<bool>> flag;
  ~MarkFinished() { flag->store(true, std::memory_order_release); }
};

}  // namespace

void autosave_worker_loop(Receiver<AutosaveRequest>& requests, Sender<AutosaveResult>& results, PageStore& store) {
  for (;;) {
    std::optional<AutosaveRequest> request = requests.recv();
    if (!request) return;  // every sender is gone
    if (auto* job = std::get_if<AutosaveRequest::SavePage>(&request->v)) {
      results.send(save_page_job(store, *job));
    } else if (auto* job = std::get_if<AutosaveRequest::SaveManifest>(&request->v)) {
      results.send(save_manifest_job(store, *job));
    } else if (auto* flush = std::get_if<AutosaveRequest::Flush>(&request->v)) {
      flush->reply.send(Unit{});
    } else {
      return;  // Stop
    }
  }
}

AutosaveWorker spawn_autosave_worker(Receiver<AutosaveRequest> requests, Sender<AutosaveResult> results,
                                     std::shared_ptr<PageStore> store) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // std::thread throws when no thread can be started; nothing catches it, which ends the
  // program, as it must: without a worker nothing would ever be saved.
  std::thread thread([finished, requests = std::move(requests), results = std::move(results),
                      store = std::move(store)]() mutable {
    MarkFinished mark{finished};  // destroyed last: the channel ends are gone by then
    Receiver<AutosaveRequest> rx = std::move(requests);
    Sender<AutosaveResult> tx = std::move(results);
    try {
      autosave_worker_loop(rx, tx, *store);
    } catch (...) {
      // Something failed outside a job (a copy or a channel operation out of memory): the
      // worker ends, and the queue sees it ended and starts another.
    }
  });
  return AutosaveWorker{std::move(thread), std::move(finished)};
}

}  // namespace tavrin
