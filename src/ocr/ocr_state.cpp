/*
 * Holds the UI thread's half of recognition, between the commands and the detached worker. Work
 * goes out as an index run, a selection or a page that waits out its delay; each path requires the
 * installed status and gets its sender from `ensure_ocr_worker`, which starts the thread on first
 * use. Answers come back when the caller drains the reply channel, which updates `view` and hands
 * on the replies the caller must act on. The strokes are copied into each request, so the worker
 * never touches a live page.
 */
#include "ocr/ocr_state.h"

#include <pthread.h>

#include <cmath>
#include <limits>
#include <system_error>

#include "i18n/i18n.h"
#include "ocr/line_recognition.h"
#include "ocr/ocr_cache.h"
#include "ocr/ocr_model.h"
#include "storage/paths.h"

namespace tavrin {

namespace fs = std::filesystem;

OcrState::OcrState() {
  auto [tx, rx] = make_channel<OcrReply>();
  reply_tx = std::move(tx);
  reply_rx = std::move(rx);
}

OcrState::~OcrState() { stop_ocr_worker(*this); }

std::optional<fs::path> ocr_model_folder() {
  std::optional<fs::path> data = data_dir();
  if (!data) return std::nullopt;
  return *data / kOcrModelFolder;
}

// The error-code overloads do not throw: a missing folder or one that cannot be examined counts as
// not installed.
bool ocr_model_installed(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kOcrModelFile, ec) && fs::is_regular_file(folder / kOcrDictFile, ec);
}

OcrView initial_ocr_view() {
  std::optional<fs::path> folder = ocr_model_folder();
  return folder && ocr_model_installed(*folder) ? ocr_installed() : ocr_not_installed();
}

OcrRequestSender* ensure_ocr_worker(OcrState& state) {
  if (state.request_tx) return &*state.request_tx;
  std::optional<fs::path> folder = ocr_model_folder();
  if (!folder) return nullptr;
  auto [tx, rx] = make_channel<OcrRequest>();
  OcrStopFlag stop = std::make_shared<std::atomic<bool>>(false);
  try {
    // Nobody joins it: it owns what it was given, and a quit must not wait for a page.
    std::thread([folder = folder->string(), rx = std::move(rx), replies = state.reply_tx, stop]() mutable {
      pthread_setname_np(pthread_self(), "tavrin-ocr");
      ocr_worker_loop(folder, std::move(rx), std::move(replies), std::move(stop));
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;  // no thread: the channel goes with `tx`
  }
  // Stored only after the thread has started: `request_tx` being present is what marks the worker
  // as running.
  state.stop = std::move(stop);
  state.request_tx = std::move(tx);
  return &*state.request_tx;
}

void stop_ocr_worker(OcrState& state) {
  // The flag is set before the sender goes, so a worker woken by the closing channel, or holding a
  // request still queued, sees it and begins nothing new. A later `ensure_ocr_worker` makes a
  // fresh flag and channel.
  if (state.stop) state.stop->store(true);
  state.request_tx.reset();  // wakes a worker waiting for a request
}

OcrPageList collect_pages_for_ocr(const PageList& pages) {
  OcrPageList list;
  list.reserve(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    // A loaded page without strokes gives an empty list, which is not the same as none: the worker
    // takes the list as the page's present state, but reads the file when there is none.
    if (pages.loaded(i)) list.emplace_back(pages.id(i), pages[i].strokes);
    else list.emplace_back(pages.id(i), std::nullopt);
  }
  return list;
}

void start_notebook_index(OcrState& state, const std::string& notebook_dir, OcrPageList pages) {
  if (state.view.status != OcrStatus::Installed || pages.empty()) return;
  OcrRequestSender* tx = ensure_ocr_worker(state);
  if (!tx) return;
  // Counted before the send, which moves the pages away.
  const uint64_t total = pages.size();
  // The view turns to indexing only if the request was accepted; otherwise no reply would come to
  // end that state.
  if (tx->send(ocr_request::IndexNotebook{notebook_dir, std::move(pages)})) state.view = ocr_installed(true, 0, total);
}

std::optional<ocr_request::RecognizeSelection> selection_request(const std::string& notebook_dir, uint64_t page_id,
                                                                 std::span<const Stroke> strokes) {
  ocr_request::RecognizeSelection request;
  request.notebook_dir = notebook_dir;
  request.page_id = page_id;
  request.strokes = handwriting_copies(strokes);
  if (request.strokes.empty()) return std::nullopt;
  constexpr float inf = std::numeric_limits<float>::infinity();
  // An inside-out box, so the first real number replaces each side.
  request.bounds = {inf, inf, -inf, -inf};
  for (const Stroke& s : request.strokes) {
    request.selected_ids.push_back(s.id);
    // `fmin` and `fmax` return the other operand when one is not a number, where a plain
    // comparison could let it through. Boxes {10, 20, 30, 40} and {NaN, 5, 50, 35} give {10, 5,
    // 50, 40}.
    request.bounds[0] = std::fmin(request.bounds[0], s.bbox[0]);
    request.bounds[1] = std::fmin(request.bounds[1], s.bbox[1]);
    request.bounds[2] = std::fmax(request.bounds[2], s.bbox[2]);
    request.bounds[3] = std::fmax(request.bounds[3], s.bbox[3]);
  }
  return request;
}

Status<std::string> recognize_selection(OcrState& state, const std::string& notebook_dir, uint64_t page_id,
                                        std::span<const Stroke> strokes) {
  if (state.view.status != OcrStatus::Installed)
    return make_error(std::string(tr("Handschrift-Sprachpaket ist nicht installiert")));
  // Built before the worker is asked for, so a selection without handwriting starts no thread.
  std::optional<ocr_request::RecognizeSelection> request = selection_request(notebook_dir, page_id, strokes);
  if (!request) return make_error(std::string(tr("Keine Handschrift-Striche ausgewählt")));
  OcrRequestSender* tx = ensure_ocr_worker(state);
  if (!tx) return make_error(std::string(tr("OCR-Worker konnte nicht gestartet werden")));
  if (!tx->send(std::move(*request))) return make_error(std::string(tr("OCR-Worker nicht erreichbar")));
  return Unit{};
}

// Each save restarts the delay: saves at 0 ms and 1000 ms lead to one request, due at 2500 ms. A
// page without handwriting is queued too, with fingerprint 0, so that the worker removes its old
// cache entry.
void queue_page_for_ocr(OcrState& state, const std::string& notebook_dir, const Page& page, Instant now) {
  if (state.view.status != OcrStatus::Installed) return;
  state.pending_page = PendingPage{notebook_dir, now + kOcrPageDelay, page.id, page_fingerprint(page.strokes),
                                   handwriting_copies(page.strokes)};
}

void send_due_page(OcrState& state, Instant now) {
  if (!state.pending_page || state.pending_page->deadline > now) return;
  // Taken out before the send, so a page is tried once and not again on every idle step. A
  // deadline equal to `now` counts as due.
  PendingPage page = std::move(*state.pending_page);
  state.pending_page.reset();
  if (OcrRequestSender* tx = ensure_ocr_worker(state)) {
    (void)tx->send(ocr_request::RecognizePage{std::move(page.notebook_dir), page.page_id, page.fingerprint,
                                              std::move(page.strokes)});
  }
}

DrainedReplies drain_ocr_replies(OcrState& state) {
  DrainedReplies out;
  std::optional<OcrReply> reply;
  // Replies are applied in order of arrival, so of several progress reports in one drain the last
  // one stays in the view.
  while (state.reply_rx.try_recv(reply) == TryRecv::Message) {
    std::visit(
        [&](auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, ocr_reply::DownloadProgress>) {
            state.view = ocr_downloading(r.progress);
          } else if constexpr (std::is_same_v<R, ocr_reply::DownloadFinished>) {
            state.download_cancel.reset();
            // A download is offered only while no pack is installed: cancelled, there is none.
            state.view = r.cancelled ? ocr_not_installed() : r.error ? ocr_failed(*r.error) : ocr_installed();
            out.download_cancelled = r.cancelled;
          } else if constexpr (std::is_same_v<R, ocr_reply::IndexProgress>) {
            state.view = ocr_installed(true, r.done, r.total);
          } else if constexpr (std::is_same_v<R, ocr_reply::ModelUnavailable>) {
            state.view = ocr_failed(r.message);
          } else if constexpr (std::is_same_v<R, ocr_reply::IndexFinished>) {
            state.view = ocr_installed();
          }
          constexpr bool status_only = std::is_same_v<R, ocr_reply::DownloadProgress> ||
                                       std::is_same_v<R, ocr_reply::DownloadFinished> ||
                                       std::is_same_v<R, ocr_reply::IndexProgress> ||
                                       std::is_same_v<R, ocr_reply::ModelUnavailable>;
          // `r` refers into `*reply`, so the move comes after the branches above have read it.
          // IndexFinished is the one type that changes the status and is also held for the caller.
          if constexpr (!status_only) out.held.push_back(std::move(*reply));
          if constexpr (status_only || std::is_same_v<R, ocr_reply::IndexFinished>) out.status_changed = true;
        },
        *reply);
  }
  return out;
}

// The first case that fits wins: with 3 new pages, 10 indexed and an error on another page, the
// toast reports 3 and 10. The error shows only when no page gave new text.
std::string index_finished_toast(const ocr_reply::IndexFinished& f) {
  if (f.new_pages > 0) {
    return format_named(tr("Handschrift-Index aktualisiert ({new} neu, {total} Seiten indexiert)"),
                        {{"new", f.new_pages}, {"total", f.indexed}});
  }
  if (f.last_error) return format_named(tr("Handschrift-Erkennung fehlgeschlagen: {err}"), {{"err", *f.last_error}});
  if (f.indexed > 0) return format_named(tr("Handschrift-Index bereits aktuell ({total} Seiten indexiert)"), {{"total", f.indexed}});
  return std::string(tr("Keine Handschrift auf den Seiten erkannt"));
}

bool ocr_busy(const OcrView& view) {
  return view.status == OcrStatus::Downloading || (view.status == OcrStatus::Installed && view.indexing);
}

}  // namespace tavrin
