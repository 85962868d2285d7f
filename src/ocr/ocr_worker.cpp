/*
 * Runs the recognition thread: it takes requests one at a time, recognises the strokes and sends
 * the results back as replies. The model is loaded by the first request that needs it and then
 * kept for the later ones. Page and index requests compare fingerprints with the notebook's cache
 * first, so unchanged pages cost no recognition, and write the cache back when done; a selection
 * bypasses the cache. The stop flag is looked at between requests and between the pages of an
 * index run, never within a page.
 */
#include "ocr/ocr_worker.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ocr/line_recognition.h"
#include "ocr/ocr_cache.h"
#include "ocr/ocr_model.h"
#include "storage/page_load.h"

namespace tavrin {

std::vector<Stroke> handwriting_copies(std::span<const Stroke> strokes) {
  std::vector<Stroke> out;
  for (const Stroke& s : strokes)
    if (is_handwriting_stroke(s)) out.push_back(s);
  return out;
}

// Turns the handwriting records of a page file into strokes, so that pages not in memory go
// through the same recognition as open ones.
std::vector<Stroke> handwriting_from_records(std::span<const StrokeData> records) {
  std::vector<Stroke> out;
  for (const StrokeData& r : records) {
    if (!is_handwriting_record(r)) continue;
    std::vector<StrokePoint> points;
    points.reserve(r.samples.size());
    for (const SampleData& p : r.samples) points.push_back(StrokePoint{p.x, p.y, p.t, p.p});
    Stroke s = Stroke::create(r.id, std::move(points), {}, r.color);
    s.width = r.width;
    s.tool = r.tool;
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

class Worker {
 public:
  Worker(const std::string& folder, OcrReplySender& replies, const OcrStopFlag& stop)
      : folder_(folder), replies_(replies), stop_(stop) {}

  // Without a flag the worker is never stopped early and ends when the request channel closes.
  bool stopped() const { return stop_ && stop_->load(); }

  void handle(ocr_request::RecognizePage& r) {
    OcrCache cache = load_ocr_cache(r.notebook_dir);
    if (ocr_cache_is_current(cache, r.page_id, r.fingerprint)) return;
    // A stored fingerprint is never 0, so a page that lost its handwriting gets past the check
    // above and is dropped from the cache here, before any model is loaded.
    if (r.fingerprint == 0) {
      ocr_cache_insert(cache, r.page_id, 0, "");
      (void)save_ocr_cache(r.notebook_dir, cache);
      return;
    }
    if (auto error = ensure_model()) {
      reply(ocr_reply::ModelUnavailable{std::move(*error)});
      return;
    }
    Result<std::string, std::string> text = recognise_strokes(*model_, r.strokes);
    // The cache stays as it was, so the page counts as out of date and a later request tries it
    // again.
    if (!text) {
      std::fprintf(stderr, "[OCR] Hintergrund-Erkennung Seite %llu fehlgeschlagen: %s\n",
                   static_cast<unsigned long long>(r.page_id), text.error().c_str());
      return;
    }
    ocr_cache_insert(cache, r.page_id, r.fingerprint, std::move(*text));
    (void)save_ocr_cache(r.notebook_dir, cache);
    reply(ocr_reply::PageIndexed{r.page_id});
  }

  void handle(ocr_request::IndexNotebook& r) {
    OcrCache cache = load_ocr_cache(r.notebook_dir);
    ocr_reply::IndexFinished finished;
    bool changed = false;
    const uint64_t total = r.pages.size();
    // A stop ends the loop between pages; what was recognised until then is still saved below.
    for (uint64_t i = 0; i < total && !stopped(); ++i) {
      // Reports the pages before this one: the first of 8 sends 0 of 8, the last 7 of 8, and
      // IndexFinished closes the run.
      reply(ocr_reply::IndexProgress{i, total});
      auto& [page_id, given] = r.pages[i];
      std::vector<Stroke> strokes;
      uint64_t fingerprint = 0;
      if (given) {
        // Taken before the strokes are moved out on the next line.
        fingerprint = page_fingerprint(*given);
        strokes = std::move(*given);
      } else {
        auto file = load_page_file(r.notebook_dir, page_id);
        if (!file) continue;  // unreadable or gone: not counted
        fingerprint = page_fingerprint(file->page.strokes);
        // The same test as below, made early so that strokes are not built for a page about to be
        // skipped.
        if (!(ocr_cache_is_current(cache, page_id, fingerprint) && ocr_cache_get(cache, page_id)))
          strokes = handwriting_from_records(file->page.strokes);
      }
      // Stricter than for a single page: an entry with empty text is recognised again even when
      // its fingerprint matches.
      if (ocr_cache_is_current(cache, page_id, fingerprint) && ocr_cache_get(cache, page_id)) {
        ++finished.indexed;
        continue;
      }
      if (fingerprint == 0) {
        ocr_cache_insert(cache, page_id, 0, "");
        changed = true;
        continue;
      }
      if (auto error = ensure_model()) {
        reply(ocr_reply::ModelUnavailable{*error});
        finished.last_error = std::move(*error);
        // One failed page does not end the run, but a model that cannot be loaded does, as further
        // pages would need it too.
        break;
      }
      Result<std::string, std::string> text = recognise_strokes(*model_, strokes);
      if (!text) {
        std::fprintf(stderr, "[OCR] Seite %llu fehlgeschlagen: %s\n", static_cast<unsigned long long>(page_id),
                     text.error().c_str());
        finished.last_error = text.error();
        continue;
      }
      // Counted before the text is moved into the cache. A blank result is stored under its
      // fingerprint but raises neither count.
      if (!blank(*text)) {
        ++finished.new_pages;
        ++finished.indexed;
      }
      ocr_cache_insert(cache, page_id, fingerprint, std::move(*text));
      changed = true;
    }
    if (changed) (void)save_ocr_cache(r.notebook_dir, cache);
    reply(std::move(finished));
  }

  void handle(ocr_request::RecognizeSelection& r) {
    if (auto error = ensure_model()) {
      // Sent as Failed rather than ModelUnavailable, so a failed conversion is reported without
      // changing the model's status.
      reply(ocr_reply::Failed{std::move(*error)});
      return;
    }
    Result<std::string, std::string> text = recognise_strokes(*model_, r.strokes);
    if (!text) {
      reply(ocr_reply::Failed{text.error()});
      return;
    }
    if (blank(*text)) {
      reply(ocr_reply::Failed{std::string(tr("Kein Text in der Auswahl erkannt"))});
      return;
    }
    reply(ocr_reply::SelectionRecognized{std::move(r.notebook_dir), r.page_id, std::move(r.selected_ids),
                                         std::move(*text), r.bounds});
  }

  // The next request that needs the model reads the folder again.
  void handle(ocr_request::UnloadModel&) { model_.reset(); }

 private:
  // The model, loaded when first needed; the load error otherwise (the next need tries again).
  std::optional<std::string> ensure_model() {
    if (model_) return std::nullopt;
    Result<OcrModel, std::string> loaded = load_ocr_model(folder_);
    if (!loaded) return loaded.error();
    model_.emplace(std::move(*loaded));
    return std::nullopt;
  }

  // A reply nobody takes any more is dropped; the worker goes on.
  void reply(OcrReply message) { (void)replies_.send(std::move(message)); }

  // These refer to the parameters of `ocr_worker_loop`, which outlive the worker declared inside
  // it.
  const std::string& folder_;
  OcrReplySender& replies_;
  const OcrStopFlag& stop_;
  std::optional<OcrModel> model_;
};

}  // namespace

void ocr_worker_loop(const std::string& model_folder, Receiver<OcrRequest> requests, OcrReplySender replies,
                     OcrStopFlag stop) {
  Worker worker(model_folder, replies, stop);
  while (!worker.stopped()) {
    std::optional<OcrRequest> request = requests.recv();
    // No request means the senders are gone. The flag is read again because it may have been set
    // during the wait.
    if (!request || worker.stopped()) return;
    // A fault in one request (memory running out on a huge page) ends only that request.
    try {
      // Picks the `handle` overload by request type; a type added to the variant without one does
      // not compile.
      std::visit([&worker](auto& r) { worker.handle(r); }, *request);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[OCR] Anfrage abgebrochen: %s\n", e.what());
    }
  }
}

}  // namespace tavrin
