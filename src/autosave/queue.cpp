#include <algorithm>
#include <utility>

#include "autosave/autosave.h"
#include "autosave/internal.h"

namespace tavrin {

using autosave_detail::Drain;

namespace {

// Steps shared by page and manifest queuing: the manifest snapshot replaces a waiting one,
// the dirty times move, and the status shows the change (an error stays shown).
void queue_manifest_snapshot(Autosave& a, const NotebookManifest& manifest) {
  if (!a.pending_manifest && a.spare_manifest) {
    a.pending_manifest = std::move(a.spare_manifest);
    a.spare_manifest.reset();
  }
  if (a.pending_manifest) {
    refresh_manifest_copy(*a.pending_manifest, manifest);
  } else {
    a.pending_manifest = snapshot_manifest(manifest);
  }
  const Instant now = a.clock->now();
  if (!a.first_dirty) a.first_dirty = now;
  a.last_dirty = now;
  if (a.status != SaveStatus::SaveError) a.status = SaveStatus::Unsaved;
}

Duration elapsed_since(Instant now, Instant then) { return now > then ? now - then : Duration::zero(); }

bool save_due(const Autosave& a, Instant now) {
  if (a.first_dirty && elapsed_since(now, *a.first_dirty) >= a.max_delay) return true;
  if (a.last_dirty && elapsed_since(now, *a.last_dirty) >= a.debounce) return true;
  for (const auto& [id, snapshot] : a.pending_pages) {
    auto retry = a.page_retries.find(id);
    if (retry != a.page_retries.end() && retry->second.next_try <= now) return true;
  }
  return a.pending_manifest && a.manifest_retry && now >= a.manifest_retry->next_try;
}

// One round of sends. When a send fails the snapshots not yet sent go back into the queue and
// the worker is restarted; the result says whether a new worker took over, in which case the
// caller runs another round so that they reach it now rather than at some later change.
bool dispatch_round(Autosave& a, Instant now) {
  // The manifest goes first: it lists every page whose snapshot is due and carries id counters
  // past all their strokes, so a crash between two of these writes never leaves a page file
  // on disk that the notebook does not list, nor ids on disk that it would hand out again.
  if (a.pending_manifest && (!a.manifest_retry || now >= a.manifest_retry->next_try)) {
    auto manifest = std::make_shared<NotebookManifest>(std::move(*a.pending_manifest));
    a.pending_manifest.reset();
    if (a.requests.send(AutosaveRequest{AutosaveRequest::SaveManifest{a.dir, manifest}})) {
      ++a.in_flight;
      a.unanswered.push_back(std::move(manifest));
    } else {
      a.status = SaveStatus::SaveError;
      a.pending_manifest = autosave_detail::take_snapshot(std::move(manifest));
      return restart_autosave_worker(a);
    }
  }
  std::vector<PageData> due;
  for (auto it = a.pending_pages.begin(); it != a.pending_pages.end();) {
    auto retry = a.page_retries.find(it->first);
    if (retry != a.page_retries.end() && retry->second.next_try > now) {
      ++it;
      continue;
    }
    due.push_back(std::move(it->second));
    it = a.pending_pages.erase(it);
  }
  for (size_t i = 0; i < due.size(); ++i) {
    if (a.requests.send(AutosaveRequest{AutosaveRequest::SavePage{a.dir, due[i]}})) {
      ++a.in_flight;
      a.unanswered.push_back(std::move(due[i]));
      continue;
    }
    a.status = SaveStatus::SaveError;
    for (size_t j = i; j < due.size(); ++j) {
      const uint64_t id = due[j].id;
      a.pending_pages.insert_or_assign(id, std::move(due[j]));
    }
    return restart_autosave_worker(a);
  }
  return false;
}

}  // namespace

void queue_page_save(Autosave& a, const Page& page, const NotebookManifest& manifest) {
  if (!page.loaded || page.read_only) return;
  if (a.disabled) {
    // The page could be edited but nothing of it will be written: never show Saved for it.
    a.dropped_pages.insert(page.id);
    a.status = SaveStatus::SaveError;
    return;
  }
  a.pending_pages.insert_or_assign(page.id, snapshot_page(page));
  queue_manifest_snapshot(a, manifest);
}

bool autosave_holds_page(const Autosave& a, uint64_t page_id) {
  if (a.pending_pages.count(page_id) != 0 || a.page_retries.count(page_id) != 0 ||
      a.dropped_pages.count(page_id) != 0) {
    return true;
  }
  return std::any_of(a.unanswered.begin(), a.unanswered.end(), [&](const UnansweredJob& job) {
    const PageData* page = std::get_if<PageData>(&job);
    return page != nullptr && page->id == page_id;
  });
}

void request_manifest_save(Autosave& a, const NotebookManifest& manifest) {
  if (a.disabled) return;
  queue_manifest_snapshot(a, manifest);
}

void touch_current_page(Autosave& a, const Document& doc, NotebookManifest& manifest) {
  sync_manifest_pages(manifest, doc);
  queue_page_save(a, doc.pages[doc.current], manifest);
}

void set_autosave_disabled(Autosave& a, bool off) {
  const bool was_off = a.disabled;
  a.disabled = off;
  if (off) {
    for (const auto& [id, snapshot] : a.pending_pages) a.dropped_pages.insert(id);
    a.pending_pages.clear();
    a.pending_manifest.reset();
    if (!a.dropped_pages.empty()) {
      a.status = SaveStatus::SaveError;
    } else if (a.in_flight == 0) {
      a.status = SaveStatus::Saved;
    }
    // With jobs in flight the status stays Saving (or SaveError): their answers are not read
    // while switched off, so nothing is known to be saved.
    return;
  }
  if (was_off) {
    a.dropped_pages.clear();
    if (autosave_detail::everything_saved(a)) a.status = SaveStatus::Saved;
  }
}

void poll_autosave(Autosave& a) {
  if (a.disabled) return;
  const Instant now = a.clock->now();
  std::optional<AutosaveResult> result;
  while (a.results.try_recv(result) == TryRecv::Message) {
    autosave_detail::take_result(a, std::move(*result), now, Drain::Idle);
    if (autosave_detail::everything_saved(a)) {
      a.errors.clear();
      a.status = SaveStatus::Saved;
    }
  }
  if (a.pending_pages.empty() && !a.pending_manifest) return;
  if (save_due(a, now)) dispatch_pending(a);
}

void dispatch_pending(Autosave& a) {
  const Instant now = a.clock->now();
  restart_autosave_worker(a);
  // Each further round follows a restart, and there are at most three.
  while (dispatch_round(a, now)) {
  }
  if (a.in_flight > 0) {
    if (a.status != SaveStatus::SaveError) a.status = SaveStatus::Saving;
    a.first_dirty.reset();
    a.last_dirty.reset();
  }
}

bool restart_autosave_worker(Autosave& a) {
  if (a.restarts >= kMaxAutosaveRestarts) return false;
  if (a.worker && !a.worker->has_finished()) return false;
  ++a.restarts;
  autosave_detail::write_stderr_line("[Autosave] Worker beendet! Starte Worker neu (Versuch " +
                                     std::to_string(a.restarts) + "/3)...");
  auto [request_tx, request_rx] = make_channel<AutosaveRequest>();
  auto [result_tx, result_rx] = make_channel<AutosaveResult>();
  AutosaveWorker fresh = spawn_autosave_worker(std::move(request_rx), std::move(result_tx), a.store);
  a.requests = std::move(request_tx);
  a.results = std::move(result_rx);  // answers still queued from the old worker go with it
  if (a.worker && a.worker->thread.joinable()) a.worker->thread.detach();
  a.worker = std::move(fresh);
  // No answer of the old worker can arrive any more: its unanswered jobs go back into the
  // queue, so that a later success is never reported over a page that was not written.
  autosave_detail::requeue_unanswered(a);
  a.in_flight = 0;
  return true;
}

}  // namespace tavrin
