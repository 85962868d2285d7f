// The messages between the UI thread and the recognition threads: requests (`OcrRequest`) go to
// the worker "tavrin-ocr", replies (`OcrReply`) come back from it and from the model download
// "tavrin-ocr-dl" over one channel. Every request carries copies of the strokes it needs, so
// nothing else is shared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "model/stroke.h"

namespace tavrin {

// Smallest x, smallest y, largest x, largest y over the strokes' boxes.
using OcrBounds = std::array<float, 4>;

namespace ocr_request {

// Recognise one page and update the notebook's cache.
struct RecognizePage {
  std::string notebook_dir;
  uint64_t page_id = 0;
  uint64_t fingerprint = 0;     // page_fingerprint of the strokes
  std::vector<Stroke> strokes;  // the page's handwriting strokes
};

// Bring the cache of every listed page up to date. A page without strokes is not in memory:
// the worker reads its file.
struct IndexNotebook {
  std::string notebook_dir;
  std::vector<std::pair<uint64_t, std::optional<std::vector<Stroke>>>> pages;
};

// Recognise a selection to turn it into a text box; nothing is cached. The notebook and page go
// back with the reply, so that it lands only on the page it was taken from.
struct RecognizeSelection {
  std::string notebook_dir;
  uint64_t page_id = 0;
  std::vector<uint64_t> selected_ids;  // the handwriting strokes selected, in page order
  std::vector<Stroke> strokes;         // copies of those strokes, same order
  OcrBounds bounds{};
};

// Drop the loaded model (its files were removed); the worker keeps running.
struct UnloadModel {};

}  // namespace ocr_request

using OcrRequest = std::variant<ocr_request::RecognizePage, ocr_request::IndexNotebook,
                                ocr_request::RecognizeSelection, ocr_request::UnloadModel>;

namespace ocr_reply {

struct DownloadProgress {
  float progress = 0.0f;  // 0 to 1
};
struct DownloadFinished {
  std::optional<std::string> error;  // none: both files are stored
  bool cancelled = false;            // stopped on request: nothing was stored
};
struct IndexProgress {
  uint64_t done = 0;
  uint64_t total = 0;
};
struct IndexFinished {
  std::optional<std::string> last_error;
  uint64_t new_pages = 0;  // pages that gave text anew
  uint64_t indexed = 0;    // pages with text in the cache
};
struct PageIndexed {
  uint64_t page_id = 0;
};
struct SelectionRecognized {
  std::string notebook_dir;
  uint64_t page_id = 0;
  std::vector<uint64_t> selected_ids;
  std::string text;  // untrimmed
  OcrBounds bounds{};
};
struct Failed {
  std::string message;
};
struct ModelUnavailable {
  std::string message;  // the model load error
};

}  // namespace ocr_reply

using OcrReply = std::variant<ocr_reply::DownloadProgress, ocr_reply::DownloadFinished, ocr_reply::IndexProgress,
                              ocr_reply::IndexFinished, ocr_reply::PageIndexed, ocr_reply::SelectionRecognized,
                              ocr_reply::Failed, ocr_reply::ModelUnavailable>;

using OcrRequestSender = Sender<OcrRequest>;
using OcrReplySender = Sender<OcrReply>;

}  // namespace tavrin
