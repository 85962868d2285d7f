// Loading all pages of the open notebook goes through the page-load thread: asking returns at
// once while the thread is still building, the pages arrive in page order and are put into the
// document as they come, a damaged one with its damage recorded and its file put aside.
#include "app/page_navigation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any load of these small pages; reached only when a result never comes.
constexpr auto kArrivalBound = 20s;

// Holds the thread inside the first text box it lays out until released, and counts the pages
// the thread delivered.
struct Gate : TextLayouter {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable bool entered = false;
  bool released = false;
  int delivered = 0;
  FakeTextLayouter plain;

  TextLayoutMetrics layout_text_box(const TextBox& box, bool typeset) const override {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return plain.layout_text_box(box, typeset);
  }
  template <typename Pred>
  bool wait(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kArrivalBound, pred);
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  PageLoadedSignal signal() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex);
      ++delivered;
      changed.notify_all();
    };
  }
};

// A page whose first stroke is a text box: the gate holds its build.
PageData page_with_box(uint64_t id) {
  PageData p = page_record(id, std::nullopt, 2, 100 * id);
  StrokeData box;
  box.id = 100 * id + 50;
  box.samples = {{0, 0, 1, 0}, {100, 0, 1, 0}, {100, 50, 1, 0}, {0, 50, 1, 0}};
  box.text = TextBox{"x", 40.0f, FontFamily::Sans, 300.0f};
  p.strokes.insert(p.strokes.begin(), box);
  return p;
}

struct LoadAllPages : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  Gate gate;
  AppState state;

  void SetUp() override {
    write_manifest(dir, manifest_with(dir, {meta(1), meta(2), meta(3), meta(4), meta(5)}));
    write_page(dir, page_record(1, std::nullopt, 1, 10));
    write_page(dir, page_with_box(2));
    write_page(dir, page_record(3, std::nullopt, 3, 30));
    write_file(dir / "page_4.json", "{\"format_version\":9,\"id\":4,\"strokes\":[");  // damaged
    write_page(dir, page_record(5, std::nullopt, 5, 50));
    auto opened = open_notebook(dir, text);
    ASSERT_TRUE(opened.ok());
    state.notebook.notebook_dir = dir;
    state.notebook.document = std::move(opened->doc);
    state.notebook.manifest = std::move(opened->manifest);
    auto started = start_page_loader(gate.signal(), gate);
    ASSERT_TRUE(started.ok());
    state.workers.page_loader = std::move(started).value();
  }

  // A failed expectation may leave the thread held; it must not stay inside the gate.
  void TearDown() override { gate.release(); }

  std::vector<bool> loaded() const {
    std::vector<bool> out;
    for (const Page& p : state.notebook.document.pages) out.push_back(p.loaded);
    return out;
  }
};

TEST_F(LoadAllPages, AskingReturnsWhileTheThreadBuildsAndThePagesArriveInOrder) {
  ASSERT_EQ(loaded(), (std::vector<bool>{true, false, false, false, false}));
  request_all_notebook_pages(state);
  ASSERT_TRUE(gate.wait([&] { return gate.entered; })) << "the thread never started on page 2";
  // The UI thread is back while page 2 is still being built: nothing has arrived.
  EXPECT_FALSE(install_loaded_pages(state));
  EXPECT_EQ(loaded(), (std::vector<bool>{true, false, false, false, false}));
  // The jobs wait behind it in page order.
  std::vector<uint64_t> queued;
  {
    std::lock_guard<std::mutex> lock(state.workers.page_loader.queue->mutex);
    for (const PageLoadJob& j : state.workers.page_loader.queue->jobs) queued.push_back(j.page_id);
  }
  EXPECT_EQ(queued, (std::vector<uint64_t>{3, 4, 5}));

  gate.release();
  ASSERT_TRUE(gate.wait([&] { return gate.delivered >= 4; })) << gate.delivered << " pages arrived";
  EXPECT_TRUE(install_loaded_pages(state));
  EXPECT_EQ(loaded(), (std::vector<bool>(5, true)));
  EXPECT_EQ(state.notebook.document.pages[1].strokes.size(), 3u);
  EXPECT_EQ(state.notebook.document.pages[2].strokes.size(), 3u);
  EXPECT_EQ(state.notebook.document.pages[4].strokes.size(), 5u);
  // The damaged page: empty, read-only, its damage kept for the dialog, its file put aside.
  const Page& damaged = state.notebook.document.pages[3];
  EXPECT_TRUE(damaged.read_only);
  EXPECT_TRUE(damaged.strokes.empty());
  ASSERT_EQ(state.notebook.document.page_map.count(4), 1u);
  const PageLoadError& record = state.notebook.document.page_map.at(4);
  ASSERT_TRUE(record.quarantine_path);
  EXPECT_TRUE(fs::exists(*record.quarantine_path));
  EXPECT_FALSE(fs::exists(dir / "page_4.json"));
  // Nothing more to ask for: a second request queues nothing.
  request_all_notebook_pages(state);
  std::lock_guard<std::mutex> lock(state.workers.page_loader.queue->mutex);
  EXPECT_TRUE(state.workers.page_loader.queue->jobs.empty());
}

// The tile view asks on every frame while pages are missing: the asks in between change
// nothing, neither the queue nor what is outstanding, and the pages still all arrive once.
TEST_F(LoadAllPages, AskingEveryFrameQueuesNothingTwice) {
  request_all_notebook_pages(state);
  ASSERT_TRUE(gate.wait([&] { return gate.entered; })) << "the thread never started on page 2";
  const std::unordered_set<uint64_t> outstanding = state.workers.page_loader.outstanding;
  EXPECT_EQ(outstanding, (std::unordered_set<uint64_t>{2, 3, 4, 5}));
  for (int frame = 0; frame < 50; ++frame) request_all_notebook_pages(state);
  EXPECT_EQ(state.workers.page_loader.outstanding, outstanding);
  {
    std::vector<uint64_t> queued;
    std::lock_guard<std::mutex> lock(state.workers.page_loader.queue->mutex);
    for (const PageLoadJob& j : state.workers.page_loader.queue->jobs) queued.push_back(j.page_id);
    EXPECT_EQ(queued, (std::vector<uint64_t>{3, 4, 5}));
  }
  gate.release();
  ASSERT_TRUE(gate.wait([&] { return gate.delivered >= 4; })) << gate.delivered << " pages arrived";
  // Delivered but not yet taken: still nothing asked for again.
  request_all_notebook_pages(state);
  EXPECT_EQ(state.workers.page_loader.outstanding, outstanding);
  EXPECT_TRUE(install_loaded_pages(state));
  EXPECT_EQ(loaded(), (std::vector<bool>(5, true)));
  EXPECT_EQ(gate.delivered, 4) << "a page was read twice";
}

}  // namespace
}  // namespace tavrin::test
