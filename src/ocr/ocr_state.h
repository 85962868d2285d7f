// The UI thread's side of handwriting recognition: the state it owns (`OcrState`: the model's
// status, the two channels, the page waiting for background recognition), the start of the
// worker on first use, the requests the user's commands and the idle step send, and what each
// reply changes in the status. Dropping the state tells the worker to stop and does not wait
// for it: it ends on its own after the page in hand, so quitting never waits on recognition.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "model/page.h"
#include "model/page_list.h"
#include "ocr/ocr_messages.h"
#include "ocr/ocr_status.h"
#include "ocr/ocr_worker.h"

namespace tavrin {

inline constexpr const char* kOcrModelFolder = "models/ppocrv5-latin";
// Background recognition waits this long after a save, so only the latest state is read.
inline constexpr std::chrono::milliseconds kOcrPageDelay{1500};

struct PendingPage {
  std::string notebook_dir;
  Instant deadline{};
  uint64_t page_id = 0;
  uint64_t fingerprint = 0;
  std::vector<Stroke> strokes;  // the page's handwriting strokes
};

struct OcrState {
  OcrState();
  ~OcrState();
  OcrState(const OcrState&) = delete;
  OcrState& operator=(const OcrState&) = delete;

  OcrView view;
  std::optional<OcrRequestSender> request_tx;  // present once the worker was started
  OcrReplySender reply_tx;                     // kept, so the reply channel never disconnects
  Receiver<OcrReply> reply_rx;
  std::optional<PendingPage> pending_page;
  // The language pack's download reads TAVRIN_OCR_BASE_URL and TAVRIN_OCR_CA_FILE: only in
  // builds for the tests; otherwise it always uses the built-in address and trust.
  bool source_from_environment = false;
  // The flag that ends the worker early; set when the state goes. The thread is detached.
  OcrStopFlag stop;
  // The language pack's download under way: its cancel flag (shared with its thread) and when
  // it began.
  std::shared_ptr<std::atomic<bool>> download_cancel;
  Instant download_started{};
};

// {data folder}/models/ppocrv5-latin; none without a data folder.
std::optional<std::filesystem::path> ocr_model_folder();
// Both model files are regular files there (symbolic links followed).
bool ocr_model_installed(const std::filesystem::path& folder);
// The status at start-up: installed when both files are there, else not installed.
OcrView initial_ocr_view();

// The request sender, starting the worker "tavrin-ocr" on first use; none without a data
// folder or when the thread cannot be made (the next call tries again).
OcrRequestSender* ensure_ocr_worker(OcrState& state);
// Tells the worker to stop after the page in hand; returns at once.
void stop_ocr_worker(OcrState& state);

using OcrPageList = std::vector<std::pair<uint64_t, std::optional<std::vector<Stroke>>>>;
// Every page in order: its id, with copies of its strokes when it is loaded in memory.
OcrPageList collect_pages_for_ocr(const PageList& pages);
// Sends the index run (only with the model installed and pages to index) and marks it running.
void start_notebook_index(OcrState& state, const std::string& notebook_dir, OcrPageList pages);
// The request for the handwriting among the strokes: their ids in order and the union of their
// boxes (a component that is not a number is ignored); none without handwriting.
std::optional<ocr_request::RecognizeSelection> selection_request(const std::string& notebook_dir, uint64_t page_id,
                                                                 std::span<const Stroke> strokes);
// Sends the handwriting among the strokes of that page for conversion; an error text (translated)
// when the model is not installed, no handwriting is among them or the worker is out of reach.
Status<std::string> recognize_selection(OcrState& state, const std::string& notebook_dir, uint64_t page_id,
                                        std::span<const Stroke> strokes);

// After a save left the notebook saved: the page waits kOcrPageDelay for background
// recognition, replacing any page waiting before (only with the model installed).
void queue_page_for_ocr(OcrState& state, const std::string& notebook_dir, const Page& page, Instant now);
// Sends the waiting page once its deadline has come; a failed send is dropped silently.
void send_due_page(OcrState& state, Instant now);

// Takes every reply without waiting and applies the ones that move the status; returns, in
// arrival order, those the caller acts on (IndexFinished, PageIndexed, SelectionRecognized,
// Failed), and whether anything arrived that asks for a redraw.
struct DrainedReplies {
  std::vector<OcrReply> held;
  bool status_changed = false;
  bool download_cancelled = false;  // the language pack's download came back cancelled
};
DrainedReplies drain_ocr_replies(OcrState& state);

// The toast that ends an index run (translated).
std::string index_finished_toast(const ocr_reply::IndexFinished& finished);

// A download or an index run is under way: the idle step polls every 120 ms.
bool ocr_busy(const OcrView& view);

}  // namespace tavrin
