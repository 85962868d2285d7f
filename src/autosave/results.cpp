#include <algorithm>
#include <cstdio>

#include "autosave/internal.h"
#include "i18n/i18n.h"

namespace tavrin::autosave_detail {

namespace {

constexpr Duration kFirstBackoff = std::chrono::seconds(1);
constexpr Duration kMaxBackoff = std::chrono::seconds(30);

bool is_page_job(const UnansweredJob& job, uint64_t id) {
  const PageData* page = std::get_if<PageData>(&job);
  return page && page->id == id;
}

bool is_manifest_job(const UnansweredJob& job) {
  return std::holds_alternative<std::shared_ptr<NotebookManifest>>(job);
}

// Counts off the answered job: the first unanswered job of its kind (the worker answers in the
// order sent, so normally the front). Returns whether a later job of the same kind is still in
// flight; its snapshot is newer than the answered one.
template <typename Match>
bool count_off(Autosave& a, Match&& match) {
  if (a.in_flight > 0) --a.in_flight;
  auto it = std::find_if(a.unanswered.begin(), a.unanswered.end(), match);
  if (it != a.unanswered.end()) it = a.unanswered.erase(it);
  return std::any_of(it, a.unanswered.end(), match);
}

void take_page(Autosave& a, AutosaveResult::Page& r, Instant now, Drain drain) {
  const uint64_t id = r.id;
  const bool newer_in_flight = count_off(a, [id](const UnansweredJob& j) { return is_page_job(j, id); });
  if (!r.error) {
    a.page_retries.erase(id);
    return;
  }
  if (drain == Drain::Idle) {
    write_stderr_line("[Autosave-Fehler] Seite " + std::to_string(id) + " fehlgeschlagen: " + r.error->message);
  }
  a.status = SaveStatus::SaveError;
  a.errors.push_back(format_named(tr("Seite {id}: {msg}"), {{"id", id}, {"msg", r.error->message}}));
  // A snapshot waiting in the queue, or one in a later job, holds the newer page: writing the
  // returned one after it would put older content over newer.
  if (!newer_in_flight) a.pending_pages.try_emplace(id, std::move(r.error->snapshot));
  apply_retry_rule(a.page_retries, id, now);
}

void take_manifest(Autosave& a, AutosaveResult::Manifest& r, Instant now, Drain drain) {
  std::shared_ptr<NotebookManifest> answered;
  auto job = std::find_if(a.unanswered.begin(), a.unanswered.end(), is_manifest_job);
  if (job != a.unanswered.end()) answered = std::get<std::shared_ptr<NotebookManifest>>(*job);
  const bool newer_in_flight = count_off(a, is_manifest_job);
  if (!r.error) {
    if (drain == Drain::Idle) a.manifest_retry.reset();
    // Kept for its storage only when the worker no longer reads it.
    if (answered && answered.use_count() == 1) a.spare_manifest = std::move(*answered);
    return;
  }
  if (drain == Drain::Idle) write_stderr_line("[Autosave-Fehler] Manifest fehlgeschlagen: " + r.error->message);
  a.status = SaveStatus::SaveError;
  a.errors.push_back(format_named(tr("Manifest: {msg}"), {{"msg", r.error->message}}));
  if (!a.pending_manifest && !newer_in_flight) a.pending_manifest = std::move(r.error->snapshot);
  if (drain == Drain::Idle) apply_retry_rule(a.manifest_retry, now);
}

}  // namespace

void take_result(Autosave& a, AutosaveResult result, Instant now, Drain drain) {
  if (auto* page = std::get_if<AutosaveResult::Page>(&result.v)) {
    take_page(a, *page, now, drain);
  } else {
    take_manifest(a, std::get<AutosaveResult::Manifest>(result.v), now, drain);
  }
}

void requeue_unanswered(Autosave& a) {
  // Newest first: the first snapshot put back for a page is its newest.
  for (auto it = a.unanswered.rbegin(); it != a.unanswered.rend(); ++it) {
    if (PageData* page = std::get_if<PageData>(&*it)) {
      const uint64_t id = page->id;
      a.pending_pages.try_emplace(id, std::move(*page));
    } else if (!a.pending_manifest) {
      a.pending_manifest = take_snapshot(std::move(std::get<std::shared_ptr<NotebookManifest>>(*it)));
    }
  }
  a.unanswered.clear();
}

NotebookManifest take_snapshot(std::shared_ptr<NotebookManifest> job) {
  if (job.use_count() == 1) return std::move(*job);
  return *job;
}

void apply_retry_rule(std::optional<SaveRetry>& entry, Instant now) {
  if (!entry) entry = SaveRetry{now, kFirstBackoff};
  entry->next_try = now + entry->backoff;
  const Duration doubled = entry->backoff * 2;
  entry->backoff = doubled > kMaxBackoff ? kMaxBackoff : doubled;
}

void apply_retry_rule(std::map<uint64_t, SaveRetry>& retries, uint64_t id, Instant now) {
  auto it = retries.find(id);
  std::optional<SaveRetry> entry;
  if (it != retries.end()) entry = it->second;
  apply_retry_rule(entry, now);
  retries.insert_or_assign(id, *entry);
}

bool everything_saved(const Autosave& a) {
  return a.in_flight == 0 && a.pending_pages.empty() && !a.pending_manifest && a.dropped_pages.empty();
}

void write_stderr_line(const std::string& line) {
  std::string out = line;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace tavrin::autosave_detail
