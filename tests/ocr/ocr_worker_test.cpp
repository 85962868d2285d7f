// The recognition worker on its own thread, as the UI thread meets it through the two channels:
// index runs over pages in memory and on disk, background pages, selections, a model that
// cannot be loaded, and unloading and reloading the model files.
#include "ocr/ocr_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "format/page_file.h"
#include "ocr/ocr_cache.h"
#include "ocr/text_strokes.h"
#include "storage/page_save.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A worker on its own thread over a model folder, with both ends of the channels in hand.
struct RunningWorker {
  explicit RunningWorker(const fs::path& folder) {
    auto [req_tx, req_rx] = make_channel<OcrRequest>();
    auto [rep_tx, rep_rx] = make_channel<OcrReply>();
    requests = std::move(req_tx);
    replies = std::move(rep_rx);
    thread = std::thread(
        [folder = folder.string(), rx = std::move(req_rx), tx = std::move(rep_tx)]() mutable {
          ocr_worker_loop(folder, std::move(rx), std::move(tx));
        });
  }
  ~RunningWorker() { finish(); }
  void finish() {
    requests = OcrRequestSender();
    if (thread.joinable()) thread.join();
  }
  // Every reply to the requests sent so far: the worker is finished first.
  std::vector<OcrReply> all_replies() {
    finish();
    std::vector<OcrReply> out;
    std::optional<OcrReply> r;
    while (replies.try_recv(r) == TryRecv::Message) out.push_back(std::move(*r));
    return out;
  }
  // The next reply, waiting for it (none when the worker ended without one).
  std::optional<OcrReply> next_reply() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<OcrReply> r;
    while (replies.try_recv(r) == TryRecv::Empty && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
  }
  OcrRequestSender requests;
  Receiver<OcrReply> replies;
  std::thread thread;
};

std::vector<Stroke> text_strokes(const std::string& text) {
  std::vector<Stroke> strokes;
  add_text_strokes(strokes, text, 0.0f);
  return strokes;
}

Stroke highlighter(uint64_t id) {
  Stroke s = test::ink(id, {{0, 0}, {300, 0}});
  s.tool = StrokeTool::Highlighter;
  return s;
}

void write_page(const fs::path& notebook, uint64_t id, const std::vector<Stroke>& strokes) {
  PageData page;
  page.format_version = 10;
  page.id = id;
  for (const Stroke& s : strokes) page.strokes.push_back(stroke_to_record(s));
  fs::create_directories(notebook);
  test::write_file(page_file_path(notebook, id), serialize_page(page));
}

class OcrWorker : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(notebook); }
  fs::path model_folder() const { return dir / "model"; }
  test::TempDir dir;
  fs::path notebook = dir / "nb";
};

TEST_F(OcrWorker, UpToDatePagesAreCountedWithoutLoadingTheModel) {
  // No model folder at all: nothing here may need it.
  const std::vector<Stroke> a{test::ink(1, {{0, 0}, {10, 10}})};
  const std::vector<Stroke> b{test::ink(2, {{5, 5}, {20, 10}})};
  write_page(notebook, 2, b);
  OcrCache cache;
  ocr_cache_insert(cache, 1, page_fingerprint(a), "eins");
  ocr_cache_insert(cache, 2, page_fingerprint(b), "zwei");
  ASSERT_TRUE(save_ocr_cache(notebook, cache));

  RunningWorker w(model_folder());
  // Page 1 in memory, page 2 from its file, page 3 has no file: skipped, not counted.
  w.requests.send(ocr_request::IndexNotebook{notebook.string(), {{1, a}, {2, std::nullopt}, {3, std::nullopt}}});
  const std::vector<OcrReply> replies = w.all_replies();
  ASSERT_EQ(replies.size(), 4u);
  for (uint64_t i = 0; i < 3; ++i) {
    const auto* p = std::get_if<ocr_reply::IndexProgress>(&replies[i]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->done, i);
    EXPECT_EQ(p->total, 3u);
  }
  const auto* f = std::get_if<ocr_reply::IndexFinished>(&replies[3]);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->last_error);
  EXPECT_EQ(f->new_pages, 0u);
  EXPECT_EQ(f->indexed, 2u);
}

TEST_F(OcrWorker, PagesWithoutHandwritingLoseTheirEntryAndAFailingModelEndsTheRun) {
  OcrCache cache;
  ocr_cache_insert(cache, 1, 77, "alt");
  ASSERT_TRUE(save_ocr_cache(notebook, cache));
  RunningWorker w(model_folder());
  // Page 1 has only a highlighter stroke now; page 2 needs the model, which is missing; page 3
  // is never reached.
  w.requests.send(ocr_request::IndexNotebook{
      notebook.string(), {{1, std::vector<Stroke>{highlighter(1)}}, {2, text_strokes("ab")}, {3, text_strokes("cd")}}});
  const std::vector<OcrReply> replies = w.all_replies();
  ASSERT_EQ(replies.size(), 4u);  // progress 0 and 1, the load error, the end
  const auto* unavailable = std::get_if<ocr_reply::ModelUnavailable>(&replies[2]);
  ASSERT_TRUE(unavailable);
  EXPECT_TRUE(unavailable->message.starts_with("Wörterbuch konnte nicht gelesen werden: ")) << unavailable->message;
  const auto* f = std::get_if<ocr_reply::IndexFinished>(&replies[3]);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->last_error, unavailable->message);
  EXPECT_EQ(f->indexed, 0u);
  EXPECT_TRUE(load_ocr_cache(notebook).pages.empty()) << "the highlighter page's entry stays";
}

TEST_F(OcrWorker, ABackgroundPageAndASelectionAreRecognisedWithTheRealNetwork) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  test::link_real_model(model_folder());
  const std::vector<Stroke> page = text_strokes("Hello World 2026");
  const uint64_t fp = page_fingerprint(page);
  RunningWorker w(model_folder());
  w.requests.send(ocr_request::RecognizePage{notebook.string(), 5, fp, page});
  // The same state again: the cache is current, no reply.
  w.requests.send(ocr_request::RecognizePage{notebook.string(), 5, fp, page});
  std::vector<uint64_t> ids;
  for (const Stroke& s : page) ids.push_back(s.id);
  w.requests.send(ocr_request::RecognizeSelection{notebook.string(), 5, ids, page, {1, 2, 3, 4}});
  // Only a dot: nothing to read.
  w.requests.send(ocr_request::RecognizeSelection{notebook.string(), 5, {9}, {test::ink(9, {{0, 0}})}, {}});
  const std::vector<OcrReply> replies = w.all_replies();
  ASSERT_EQ(replies.size(), 3u);
  const auto* indexed = std::get_if<ocr_reply::PageIndexed>(&replies[0]);
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->page_id, 5u);
  EXPECT_EQ(ocr_cache_get(load_ocr_cache(notebook), 5), "Hello World 2026");
  const auto* selection = std::get_if<ocr_reply::SelectionRecognized>(&replies[1]);
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->text, "Hello World 2026");
  EXPECT_EQ(selection->notebook_dir, notebook.string());
  EXPECT_EQ(selection->page_id, 5u);
  EXPECT_EQ(selection->selected_ids, ids);
  EXPECT_EQ(selection->bounds, (OcrBounds{1, 2, 3, 4}));
  const auto* failed = std::get_if<ocr_reply::Failed>(&replies[2]);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "Kein Text in der Auswahl erkannt");
}

TEST_F(OcrWorker, IndexingCountsNewTextAndTheSameWorkerReloadsTheModelFilesAfterAnUnload) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  test::link_real_model(model_folder());
  write_page(notebook, 2, text_strokes("Quick brown fox"));
  RunningWorker w(model_folder());
  w.requests.send(ocr_request::IndexNotebook{notebook.string(), {{1, text_strokes("Hello World")}, {2, std::nullopt}}});
  std::optional<OcrReply> r;
  do r = w.next_reply(); while (r && !std::holds_alternative<ocr_reply::IndexFinished>(*r));
  ASSERT_TRUE(r);
  const auto& f = std::get<ocr_reply::IndexFinished>(*r);
  EXPECT_EQ(f.new_pages, 2u);
  EXPECT_EQ(f.indexed, 2u);
  EXPECT_FALSE(f.last_error);
  EXPECT_EQ(ocr_cache_get(load_ocr_cache(notebook), 2), "Quick brown fox");

  // The language pack is removed: unloaded, the next page cannot be read; back again, it can.
  w.requests.send(ocr_request::UnloadModel{});
  fs::remove_all(model_folder());
  w.requests.send(ocr_request::RecognizePage{notebook.string(), 3, 42, text_strokes("ab")});
  r = w.next_reply();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<ocr_reply::ModelUnavailable>(*r));
  test::link_real_model(model_folder());
  w.requests.send(ocr_request::RecognizePage{notebook.string(), 3, 42, text_strokes("Hello")});
  r = w.next_reply();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<ocr_reply::PageIndexed>(*r));
  EXPECT_EQ(ocr_cache_get(load_ocr_cache(notebook), 3), "Hello");
}

TEST(OcrWorkerStop, TheStopFlagEndsTheLoopWithRequestsStillQueued) {
  auto [req_tx, req_rx] = make_channel<OcrRequest>();
  auto [rep_tx, rep_rx] = make_channel<OcrReply>();
  OcrStopFlag stop = std::make_shared<std::atomic<bool>>(true);
  req_tx.send(ocr_request::IndexNotebook{"/nonexistent", {{1, std::nullopt}}});
  // Returns at once although the sender is alive and a request waits.
  ocr_worker_loop("/nonexistent", std::move(req_rx), std::move(rep_tx), stop);
  std::optional<OcrReply> r;
  EXPECT_EQ(rep_rx.try_recv(r), TryRecv::Disconnected);
}

}  // namespace
}  // namespace tavrin
