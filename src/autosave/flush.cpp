#include <utility>

#include "autosave/autosave.h"
#include "autosave/internal.h"
#include "i18n/i18n.h"

namespace tavrin {

using autosave_detail::Drain;

Autosave::Autosave(std::filesystem::path notebook_dir, std::shared_ptr<PageStore> page_store,
                   std::shared_ptr<Clock> time_source)
    : dir(std::move(notebook_dir)), store(std::move(page_store)), clock(std::move(time_source)) {
  auto [request_tx, request_rx] = make_channel<AutosaveRequest>();
  auto [result_tx, result_rx] = make_channel<AutosaveResult>();
  worker = spawn_autosave_worker(std::move(request_rx), std::move(result_tx), store);
  requests = std::move(request_tx);
  results = std::move(result_rx);
}

Autosave::~Autosave() { drop_autosave(*this); }

namespace {

// A flush while switched off: nothing can be written, so it succeeds at once, unless changes
// of writable pages were thrown away; those are reported once (the caller decides: keep the
// notebook, export a recovery copy, or go on without them). The status keeps showing them.
Status<AutosaveError> flush_while_off(Autosave& a) {
  if (a.dropped_pages.empty()) return Unit{};
  AutosaveError error;
  for (uint64_t id : a.dropped_pages) {
    error.pages.push_back(id);
    error.messages.push_back(format_named(tr("Seite {id}: {msg}"), {{"id", id}, {"msg", tr("Seite ist schreibgeschützt")}}));
  }
  a.dropped_pages.clear();
  a.status = SaveStatus::SaveError;
  return make_error(std::move(error));
}

}  // namespace

Status<AutosaveError> flush_autosave(Autosave& a) {
  if (a.disabled) return flush_while_off(a);
  // Everything pending is due now.
  a.page_retries.clear();
  a.manifest_retry.reset();
  if (!a.pending_pages.empty() || a.pending_manifest) dispatch_pending(a);

  auto [reply_tx, reply_rx] = make_channel<Unit>();
  bool answered = false;
  if (a.requests.send(AutosaveRequest{AutosaveRequest::Flush{std::move(reply_tx)}})) {
    // The worker runs requests in order: once it answers, every earlier job has its result
    // in the channel. A worker that ends instead drops the reply's sender, which ends the wait.
    answered = reply_rx.recv().has_value();
  }

  std::optional<AutosaveResult> result;
  while (a.results.try_recv(result) == TryRecv::Message) {
    autosave_detail::take_result(a, std::move(*result), a.clock->now(), Drain::Flush);
  }
  if (!answered) {
    // The worker is gone: what it did not answer will never be answered. Its snapshots go back
    // into the queue, so that the error names those pages and a later dispatch writes them.
    autosave_detail::requeue_unanswered(a);
    a.in_flight = 0;
  }

  if (a.in_flight > 0 || !a.pending_pages.empty() || a.pending_manifest) {
    a.status = SaveStatus::SaveError;
    AutosaveError error;
    for (const auto& [id, snapshot] : a.pending_pages) error.pages.push_back(id);
    error.messages = std::move(a.errors);
    a.errors.clear();
    return make_error(std::move(error));
  }
  a.errors.clear();
  a.status = SaveStatus::Saved;
  return Unit{};
}

Status<AutosaveError> shutdown_autosave(Autosave& a) {
  Status<AutosaveError> flushed = flush_autosave(a);
  a.requests.send(AutosaveRequest{AutosaveRequest::Stop{}});  // fails when it has ended: fine
  if (a.worker) {
    AutosaveWorker worker = std::move(*a.worker);
    a.worker.reset();
    // How the thread ended does not matter; a failing join throws and ends the program.
    if (worker.thread.joinable()) worker.thread.join();
  }
  return flushed;
}

void drop_autosave(Autosave& a) {
  if (a.worker) {
    Status<AutosaveError> done = shutdown_autosave(a);
    if (!done) {
      autosave_detail::write_stderr_line("[Autosave] Fehler beim geordneten Beenden in Drop: " + done.error().display());
    }
  }
  // Unsaved snapshots are lost here.
  a.pending_pages.clear();
  a.pending_manifest.reset();
  a.spare_manifest.reset();
  a.page_retries.clear();
  a.manifest_retry.reset();
  a.unanswered.clear();
  a.errors.clear();
}

}  // namespace tavrin
