// The UI thread's recognition state: what each reply does to the status, the toasts of an index
// run, the checks before a selection goes to the worker, the page waiting after a save, and
// the worker started on first use and stopped with the state.
#include "ocr/ocr_state.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "ocr/ocr_cache.h"
#include "ocr/ocr_model.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The data folder of the run is a temporary one.
class OcrStateTest : public ::testing::Test {
 protected:
  // HOME is copied before a test can change it, since the pointer from getenv may not survive a
  // later setenv.
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) old_home = home;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    if (old_home) ::setenv("HOME", old_home->c_str(), 1);
  }
  std::optional<std::string> old_home;
  // Where the code under test looks for the model once XDG_DATA_HOME names the temporary folder.
  fs::path model_folder() const { return dir / "tavrin" / kOcrModelFolder; }
  test::TempDir dir;
};

TEST_F(OcrStateTest, EachReplyMovesTheStatusOrIsHeldForTheCaller) {
  struct Case {
    const char* name;
    OcrReply reply;
    OcrView after;
    bool held;
  };
  // Starting from a failed status shows which replies leave the view alone: they still give "alt"
  // afterwards, which a default view could not prove.
  const OcrView failed_before = ocr_failed("alt");
  // DownloadFinished without a text means success, with one it carries the reason for the failure.
  // IndexFinished is the one reply that does both: it moves the status and is held for the caller.
  const Case cases[] = {
      {"progress", ocr_reply::DownloadProgress{0.5f}, ocr_downloading(0.5f), false},
      {"download done", ocr_reply::DownloadFinished{}, ocr_installed(), false},
      {"download failed", ocr_reply::DownloadFinished{"kaputt"}, ocr_failed("kaputt"), false},
      {"index progress", ocr_reply::IndexProgress{1, 3}, ocr_installed(true, 1, 3), false},
      {"index finished", ocr_reply::IndexFinished{}, ocr_installed(), true},
      {"model unavailable", ocr_reply::ModelUnavailable{"weg"}, ocr_failed("weg"), false},
      {"page indexed", ocr_reply::PageIndexed{4}, failed_before, true},
      {"selection", ocr_reply::SelectionRecognized{}, failed_before, true},
      {"failed", ocr_reply::Failed{"nichts"}, failed_before, true},
  };
  for (const Case& c : cases) {
    OcrState state;
    state.view = failed_before;
    state.reply_tx.send(c.reply);
    const DrainedReplies drained = drain_ocr_replies(state);
    EXPECT_EQ(state.view, c.after) << c.name;
    EXPECT_EQ(drained.held.size(), c.held ? 1u : 0u) << c.name;
    // Status replies ask for a redraw; the held results do their own.
    const bool status_reply = !c.held || std::holds_alternative<ocr_reply::IndexFinished>(c.reply);
    EXPECT_EQ(drained.status_changed, status_reply) << c.name;
  }
  // Several at once: all taken, in order.
  OcrState state;
  // The two progress replies are used up by the status and do not appear among the held ones. The
  // page and the end of the run keep the order they were sent in.
  state.reply_tx.send(ocr_reply::IndexProgress{0, 2});
  state.reply_tx.send(ocr_reply::PageIndexed{1});
  state.reply_tx.send(ocr_reply::IndexProgress{1, 2});
  state.reply_tx.send(ocr_reply::IndexFinished{});
  const DrainedReplies drained = drain_ocr_replies(state);
  EXPECT_EQ(state.view, ocr_installed());
  ASSERT_EQ(drained.held.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ocr_reply::PageIndexed>(drained.held[0]));
  EXPECT_TRUE(std::holds_alternative<ocr_reply::IndexFinished>(drained.held[1]));
}

TEST(OcrIndexToast, NewPagesFirstThenTheErrorThenTheCount) {
  struct Case {
    ocr_reply::IndexFinished finished;
    const char* toast;
  };
  // The fields are the error, the number of new pages and the number indexed. An error beside a
  // new page is not shown, as "Seite kaputt" with 1 new page tells; with 0 new pages it replaces
  // the count.
  const Case cases[] = {
      {{std::nullopt, 2, 5}, "Handschrift-Index aktualisiert (2 neu, 5 Seiten indexiert)"},
      {{"Seite kaputt", 1, 1}, "Handschrift-Index aktualisiert (1 neu, 1 Seiten indexiert)"},
      {{"Modell fehlt", 0, 3}, "Handschrift-Erkennung fehlgeschlagen: Modell fehlt"},
      {{std::nullopt, 0, 3}, "Handschrift-Index bereits aktuell (3 Seiten indexiert)"},
      {{std::nullopt, 0, 0}, "Keine Handschrift auf den Seiten erkannt"},
  };
  for (const Case& c : cases) EXPECT_EQ(index_finished_toast(c.finished), c.toast);
}

TEST_F(OcrStateTest, ASelectionIsCheckedBeforeItGoesToTheWorker) {
  // The marker and the text box have points like handwriting but must be left out; a and b are the
  // strokes that may go to the worker.
  Stroke marker = test::ink(1, {{0, 0}, {50, 0}});
  marker.tool = StrokeTool::Highlighter;
  Stroke box = test::ink(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  box.text = TextBox{"x", 10.0f, FontFamily::Sans, 100.0f};
  Stroke a = test::ink(3, {{100, 20}, {140, 60}});
  Stroke b = test::ink(4, {{90, 40}, {120, 80}});
  b.bbox[3] = NAN;  // a component that is not a number plays no part

  OcrState state;
  // The missing language pack is reported before the strokes are looked at, as stroke a would be
  // fit for recognition.
  EXPECT_EQ(recognize_selection(state, "/nb", 1, std::vector<Stroke>{a}).error(), "Handschrift-Sprachpaket ist nicht installiert");
  state.view = ocr_installed();
  EXPECT_EQ(recognize_selection(state, "/nb", 1, std::vector<Stroke>{marker, box}).error(), "Keine Handschrift-Striche ausgewählt");
  EXPECT_FALSE(state.request_tx) << "nothing may reach the worker";

  const auto request = selection_request("/nb", 7, std::vector<Stroke>{marker, a, box, b});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->selected_ids, (std::vector<uint64_t>{3, 4}));
  EXPECT_EQ(request->strokes.size(), 2u);
  EXPECT_EQ(request->page_id, 7u);
  // a spans (100,20) to (140,60) and b spans (90,40) to (120,80). The left edge comes from b, the
  // top and right from a. The bottom would be 80, but b's value there is NaN, so a's 60 stands.
  EXPECT_EQ(request->bounds, (OcrBounds{90, 20, 140, 60}));

  // Sent: the worker starts and, without a model, answers with the load error.
  ASSERT_TRUE(recognize_selection(state, "/nb", 7, std::vector<Stroke>{a}));
  ASSERT_TRUE(state.request_tx);
  std::optional<OcrReply> reply;
  while (state.reply_rx.try_recv(reply) != TryRecv::Message) std::this_thread::sleep_for(2ms);
  // For a selection a model that cannot be loaded comes back as Failed, which is held for the
  // caller and leaves the status as it is. The data folder is empty, so reading the dictionary is
  // the step that fails.
  ASSERT_TRUE(std::holds_alternative<ocr_reply::Failed>(*reply));
  EXPECT_TRUE(std::get<ocr_reply::Failed>(*reply).message.starts_with("Wörterbuch konnte nicht gelesen werden"));
}

TEST_F(OcrStateTest, OnlyTheLatestSavedPageIsSentOnceItsTimeHasCome) {
  OcrState state;
  Page page;
  page.id = 9;
  page.strokes = {test::ink(1, {{0, 0}, {10, 10}})};
  // The time is handed in, so the test can step to the exact deadline without sleeping.
  const Instant t0{};
  queue_page_for_ocr(state, "/nb", page, t0);
  EXPECT_FALSE(state.pending_page) << "not installed: nothing waits";

  state.view = ocr_installed();
  queue_page_for_ocr(state, "/nb", page, t0);
  page.strokes.push_back(test::ink(2, {{20, 0}, {30, 10}}));
  // The second save replaces the waiting page and starts the wait again: 1 s + 1500 ms gives the
  // 2500 ms below. Had the first deadline been kept, it would be 1500 ms.
  queue_page_for_ocr(state, "/nb", page, t0 + 1s);
  ASSERT_TRUE(state.pending_page);
  EXPECT_EQ(state.pending_page->strokes.size(), 2u);
  // The fingerprint belongs to the two strokes now waiting, not to the single one of the first
  // save.
  EXPECT_EQ(state.pending_page->fingerprint, page_fingerprint(page.strokes));
  EXPECT_EQ(state.pending_page->deadline, t0 + 2500ms);

  // One millisecond early nothing is sent and no worker is started; the deadline itself already
  // counts as due.
  send_due_page(state, t0 + 2499ms);
  EXPECT_TRUE(state.pending_page);
  EXPECT_FALSE(state.request_tx);
  send_due_page(state, t0 + 2500ms);
  EXPECT_FALSE(state.pending_page);
  EXPECT_TRUE(state.request_tx) << "the worker starts for the first page";
}

TEST_F(OcrStateTest, IndexingNeedsTheModelAndPagesAndShowsZeroOfN) {
  Page loaded;
  loaded.id = 1;
  loaded.loaded = true;
  loaded.strokes = {test::ink(1, {{0, 0}, {10, 10}})};
  // This page is not marked as loaded, so its strokes are unknown rather than empty. It goes into
  // the list with nullopt, which leaves the worker to read it from its file.
  Page on_disk;
  on_disk.id = 2;
  const OcrPageList pages = collect_pages_for_ocr(PageList(std::vector<Page>{loaded, on_disk}));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].second->size(), 1u);
  EXPECT_FALSE(pages[1].second) << "a page not in memory goes without strokes";

  OcrState state;
  start_notebook_index(state, "/nb", pages);
  EXPECT_EQ(state.view, ocr_not_installed());
  EXPECT_FALSE(state.request_tx);
  state.view = ocr_installed();
  // An empty list starts no run, otherwise the status would show one with nothing to count.
  start_notebook_index(state, "/nb", {});
  EXPECT_EQ(state.view, ocr_installed());
  start_notebook_index(state, "/nb", pages);
  // No reply has been drained here, so 0 of 2 is set by the call itself and the user sees the run
  // at once.
  EXPECT_EQ(state.view, ocr_installed(true, 0, 2));
}

TEST_F(OcrStateTest, InstalledMeansTwoRegularFilesInTheModelFolder) {
  EXPECT_EQ(initial_ocr_view(), ocr_not_installed());
  // Something with the right name exists, but it is a directory, so a mere test for existence
  // would wrongly report the pack as installed.
  fs::create_directories(model_folder() / kOcrDictFile);  // a folder where the file belongs
  test::write_file(model_folder() / "real.onnx", "x");
  // A link to a regular file counts as one: with the dictionary mended below, the view becomes
  // installed although the model is still a link.
  fs::create_symlink(model_folder() / "real.onnx", model_folder() / kOcrModelFile);
  EXPECT_EQ(initial_ocr_view(), ocr_not_installed());
  fs::remove(model_folder() / kOcrDictFile);
  test::write_file(model_folder() / kOcrDictFile, "a\n");
  EXPECT_EQ(initial_ocr_view(), ocr_installed());
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "", 1);
  // With XDG_DATA_HOME unset and HOME empty there is no path to look under, and the answer is "not
  // installed" although the files are still there.
  EXPECT_EQ(initial_ocr_view(), ocr_not_installed()) << "no data folder";
}

TEST_F(OcrStateTest, DroppingTheStateEndsTheWorkerWithWorkStillQueued) {
  // Held by pointer so that the test chooses the moment of destruction.
  auto state = std::make_unique<OcrState>();
  ASSERT_TRUE(ensure_ocr_worker(*state));
  OcrRequestSender* tx = ensure_ocr_worker(*state);
  // The second call must hand back the sender stored in the state; a new one would mean a second
  // worker.
  ASSERT_EQ(tx, &*state->request_tx) << "one worker for the run";
  OcrPageList many;
  // Pages without strokes would have to be read from a folder that does not exist, so the run is
  // long but needs no model.
  for (uint64_t id = 1; id <= 100000; ++id) many.emplace_back(id, std::nullopt);
  tx->send(ocr_request::IndexNotebook{(dir / "none").string(), std::move(many)});
  state.reset();  // the worker sees the stop and ends without working through the queue
  SUCCEED();
}

// A worker held inside its work (here: reading the character table from a pipe nobody writes
// yet) does not hold up the drop of the state, and so not the quit.
TEST_F(OcrStateTest, DroppingTheStateDoesNotWaitForTheWorkInHand) {
  fs::create_directories(model_folder());
  const fs::path dict = model_folder() / kOcrDictFile;
  // Reading from a named pipe blocks until a writer sends data or closes its end, which holds the
  // worker at a known place inside the model load.
  ASSERT_EQ(::mkfifo(dict.c_str(), 0600), 0);
  auto state = std::make_unique<OcrState>();
  state->view = ocr_installed();
  OcrPageList pages;
  // The page needs real handwriting: without it the worker could finish the page without ever
  // touching the model.
  pages.emplace_back(1, std::vector<Stroke>{test::ink(1, {{100, 100}, {300, 120}})});
  start_notebook_index(*state, (dir / "nb").string(), std::move(pages));
  // The worker has the pipe open once a writer can open it without blocking.
  int writer = -1;
  // The limit turns a worker that never starts reading into a failed test and not a hanging one.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (writer < 0 && std::chrono::steady_clock::now() < end) {
    // With O_NONBLOCK the open fails as long as the pipe has no reader, so the first success shows
    // that the worker has arrived there.
    writer = ::open(dict.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(writer, 0) << "the worker never began to read the model";
  // Dropped on another thread, so that this one stays free to measure the time and to release the
  // worker if the drop does wait for it.
  auto dropped = std::async(std::launch::async, [&] { state.reset(); });
  // Must be taken before the pipe is closed: closing frees the worker, and after that even a drop
  // that waits for it would return.
  const bool returned = dropped.wait_for(30s) == std::future_status::ready;
  ::close(writer);  // the worker reads the end of the pipe and finishes
  // The other thread uses the local state, so it has to be done before the test leaves this scope.
  dropped.wait();
  EXPECT_TRUE(returned) << "dropping the state waited for the worker";
}

}  // namespace
}  // namespace tavrin
