// The page-load thread and what the UI thread does with its results: pages arrive built, in
// the order of the queue (the page the user went to first, newest first, neighbours last), are
// read once however often they are asked for, are dropped when the notebook changed or the
// page was loaded meanwhile, and the thread is let go while it is still building. Pages over
// the vertex budget are refused as too large, like the files over the size cap.
#include "storage/page_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any load of these small pages; reached only when a result never comes.
constexpr auto kArrivalBound = 20s;

// The thread's signal after each delivered page, for the test to wait on.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  PageLoadedSignal signal() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  bool wait_for(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kArrivalBound, [&] { return count >= n; });
  }
};

// A layouter that holds the first text box it lays out until released: the thread is then
// known to be inside a build.
struct GateLayouter : TextLayouter {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable bool entered = false;
  bool released = false;

  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return {};
  }
  bool wait_entered() const {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kArrivalBound, [&] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// A page whose first stroke is an untypeset text box (laid out while building), then ink.
PageData page_with_box(uint64_t id) {
  PageData p = page_record(id, std::nullopt, 3, 100 * id);
  StrokeData box;
  box.id = 100 * id + 50;
  box.samples = {{0, 0, 1, 0}, {100, 0, 1, 0}, {100, 50, 1, 0}, {0, 50, 1, 0}};
  box.text = TextBox{"x", 40.0f, FontFamily::Sans, 300.0f};
  p.strokes.insert(p.strokes.begin(), box);
  return p;
}

struct PageLoaderTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  FixedWallClock clock;
  Deliveries deliveries;

  void SetUp() override {
    write_manifest(dir, manifest_with(dir, {meta(1), meta(2), meta(3), meta(4)}));
    for (uint64_t id = 1; id <= 4; ++id) write_page(dir, page_record(id, "Seite " + std::to_string(id), 2, 10 * id));
  }

  PageLoaderClient start(const TextLayouter& layouter, uint64_t max_vertices = kMaxPageVertices) {
    auto started = start_page_loader(deliveries.signal(), layouter, max_vertices);
    EXPECT_TRUE(started.ok());
    return std::move(started).value();
  }

  // Waits until `n` pages were delivered in all and takes them.
  std::vector<PageLoadResult> take(PageLoaderClient& client, int n) {
    EXPECT_TRUE(deliveries.wait_for(n)) << "only " << deliveries.count << " of " << n << " pages arrived";
    return take_loaded_pages(client);
  }
};

std::vector<uint64_t> ids_of(const std::vector<PageLoadResult>& results) {
  std::vector<uint64_t> ids;
  for (const PageLoadResult& r : results) ids.push_back(r.page_id);
  return ids;
}

// A client without a thread behind its queue: the order of the queue, seen directly.
PageLoaderClient idle_client() {
  PageLoaderClient c;
  c.queue = std::make_shared<PageLoadQueue>();
  c.thread_ended = std::make_shared<std::atomic<bool>>(false);
  return c;
}

std::vector<uint64_t> queued(const PageLoaderClient& c) {
  std::vector<uint64_t> ids;
  for (const PageLoadJob& j : c.queue->jobs) ids.push_back(j.page_id);
  return ids;
}

TEST_F(PageLoaderTest, ALoadedPageIsInstalledLikeEnsurePageLoadedDoesIt) {
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened->doc;
  ASSERT_FALSE(doc.pages[2].loaded);
  PageLoaderClient client = start(text);
  ASSERT_TRUE(request_page_load(client, dir, 3, PageLoadPriority::Current));
  std::vector<PageLoadResult> results = take(client, 1);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].read.ok());
  EXPECT_FALSE(doc.pages[2].loaded);  // nothing changes before the UI thread puts it in

  ASSERT_TRUE(install_loaded_page(dir, doc, 3, std::move(results[0].read), clock));
  EXPECT_TRUE(doc.pages[2].loaded);
  EXPECT_FALSE(doc.pages[2].read_only);
  EXPECT_EQ(doc.pages[2].strokes.size(), 2u);
  EXPECT_EQ(doc.pages[2].title, "Seite 3");
  EXPECT_GT(doc.pages[2].vertex_count, 0u);  // geometry built off the UI thread
  EXPECT_EQ(doc.next_stroke_id, 32u);  // past the page's strokes 30 and 31
}

TEST_F(PageLoaderTest, AFailedLoadTakesTheLazyLoadingErrorPath) {
  write_file(dir / "page_2.json", "{\"format_version\": 9, \"id\": ");
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened->doc;
  PageLoaderClient client = start(text);
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Current));
  std::vector<PageLoadResult> results = take(client, 1);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].read.ok());
  EXPECT_TRUE(fs::exists(dir / "page_2.json"));  // the thread moves nothing

  testing::internal::CaptureStderr();
  ASSERT_TRUE(install_loaded_page(dir, doc, 2, std::move(results[0].read), clock));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Storage] Lazy Loading von Seite 2 fehlgeschlagen ("), std::string::npos) << err;
  EXPECT_TRUE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[1].read_only);
  ASSERT_EQ(doc.page_map.count(2), 1u);
  ASSERT_TRUE(doc.page_map.at(2).quarantine_path.has_value());
  EXPECT_TRUE(fs::exists(*doc.page_map.at(2).quarantine_path));
  EXPECT_FALSE(fs::exists(dir / "page_2.json"));
}

TEST_F(PageLoaderTest, ALateResultNeverReplacesAPageLoadedMeanwhile) {
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened->doc;
  PageLoaderClient client = start(text);
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Current));
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text, clock).ok());  // read at once, say for a copy
  doc.pages[1].strokes.clear();                                    // and edited
  std::vector<PageLoadResult> results = take(client, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(install_loaded_page(dir, doc, 2, std::move(results[0].read), clock));
  EXPECT_TRUE(doc.pages[1].strokes.empty());
  Result<ReadNotebookPage, StorageError> none = make_error(StorageError(StorageError::PageNotFound{99}));
  EXPECT_FALSE(install_loaded_page(dir, doc, 99, std::move(none), clock));  // no such page
}

TEST(PageLoadQueueOrder, CurrentPagesFirstNewestFirstAndNoPageTwice) {
  PageLoaderClient c = idle_client();
  const fs::path dir = "/nb";
  for (uint64_t id : {1, 2, 3}) ASSERT_TRUE(request_page_load(c, dir, id, PageLoadPriority::Neighbour));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{3, 2, 1}));
  ASSERT_TRUE(request_page_load(c, dir, 7, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(c, dir, 4, PageLoadPriority::Neighbour));  // behind the current page
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{7, 4, 3, 2, 1}));
  ASSERT_TRUE(request_page_load(c, dir, 2, PageLoadPriority::Neighbour));  // asked again: stays
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{7, 4, 3, 2, 1}));
  ASSERT_TRUE(request_page_load(c, dir, 1, PageLoadPriority::Current));  // the user went there
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{1, 7, 4, 3, 2}));
  ASSERT_TRUE(request_page_load(c, dir, 5, PageLoadPriority::Neighbour));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{1, 7, 5, 4, 3, 2}));
}

// All pages wanted at once wait behind what the user sees, in page order; going to one of them,
// or drawing it as a neighbour, moves it up.
TEST(PageLoadQueueOrder, BackgroundPagesComeLastInTheOrderAskedAndMoveUpWhenWanted) {
  PageLoaderClient c = idle_client();
  const fs::path dir = "/nb";
  ASSERT_TRUE(request_page_load(c, dir, 9, PageLoadPriority::Neighbour));
  for (uint64_t id : {1, 2, 3, 4}) ASSERT_TRUE(request_page_load(c, dir, id, PageLoadPriority::Background));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{9, 1, 2, 3, 4}));
  ASSERT_TRUE(request_page_load(c, dir, 8, PageLoadPriority::Neighbour));  // ahead of every background page
  ASSERT_TRUE(request_page_load(c, dir, 9, PageLoadPriority::Background));  // asked lower again: stays
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{8, 9, 1, 2, 3, 4}));
  ASSERT_TRUE(request_page_load(c, dir, 3, PageLoadPriority::Neighbour));
  ASSERT_TRUE(request_page_load(c, dir, 4, PageLoadPriority::Current));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{4, 3, 8, 9, 1, 2}));
  EXPECT_EQ(c.queue->jobs[1].priority, PageLoadPriority::Neighbour);
  ASSERT_TRUE(request_page_load(c, dir, 5, PageLoadPriority::Background));
  EXPECT_EQ(queued(c).back(), 5u);
  ASSERT_TRUE(request_page_load(c, dir, 1, PageLoadPriority::Current));  // went to 1, then back to 4
  ASSERT_TRUE(request_page_load(c, dir, 4, PageLoadPriority::Current));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{4, 1, 3, 8, 9, 2, 5}));
}

TEST(PageLoadQueueOrder, AnotherNotebookCancelsEverythingQueuedAndTheBuildUnderWay) {
  PageLoaderClient c = idle_client();
  for (uint64_t id : {1, 2}) ASSERT_TRUE(request_page_load(c, "/a", id, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(c, "/b", 5, PageLoadPriority::Neighbour));
  EXPECT_EQ(queued(c), (std::vector<uint64_t>{5}));
  EXPECT_TRUE(c.queue->abandon.load());
  EXPECT_EQ(c.queue->jobs.front().dir, fs::path("/b"));
  EXPECT_EQ(c.outstanding, (std::unordered_set<uint64_t>{5}));
  cancel_page_loads(c);
  EXPECT_TRUE(queued(c).empty());
  EXPECT_TRUE(c.outstanding.empty());
  c.thread_ended->store(true);
  EXPECT_FALSE(request_page_load(c, "/b", 5, PageLoadPriority::Current));  // the thread is gone
}

// The thread is held inside the build of page 1 while the other requests queue up behind it.
TEST_F(PageLoaderTest, TheThreadServesTheQueueInOrderAndReadsARepeatedRequestOnce) {
  write_page(dir, page_with_box(1));
  GateLayouter gate;
  PageLoaderClient client = start(gate);
  ASSERT_TRUE(request_page_load(client, dir, 1, PageLoadPriority::Current));
  ASSERT_TRUE(gate.wait_entered());
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Neighbour));
  ASSERT_TRUE(request_page_load(client, dir, 3, PageLoadPriority::Neighbour));
  ASSERT_TRUE(request_page_load(client, dir, 4, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(client, dir, 1, PageLoadPriority::Current));  // being read: not again
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Neighbour));
  gate.release();
  ASSERT_TRUE(deliveries.wait_for(4));
  // Delivered but not yet taken: asking again reads nothing more.
  ASSERT_TRUE(request_page_load(client, dir, 4, PageLoadPriority::Current));
  EXPECT_EQ(ids_of(take_loaded_pages(client)), (std::vector<uint64_t>{1, 4, 3, 2}));
  // Taken (and, in the program, put in or dropped): asked for again, it is read anew.
  ASSERT_TRUE(request_page_load(client, dir, 3, PageLoadPriority::Neighbour));
  EXPECT_EQ(ids_of(take(client, 5)), (std::vector<uint64_t>{3}));
  EXPECT_EQ(deliveries.count, 5);
}

TEST_F(PageLoaderTest, ResultsOfTheNotebookLeftBehindAreDropped) {
  const fs::path other = tmp / "other";
  write_manifest(other, manifest_with(other, {meta(9)}));
  write_page(other, page_record(9, std::nullopt, 1));
  write_page(dir, page_with_box(1));
  GateLayouter gate;
  PageLoaderClient client = start(gate);
  ASSERT_TRUE(request_page_load(client, dir, 1, PageLoadPriority::Current));
  ASSERT_TRUE(gate.wait_entered());
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(client, other, 9, PageLoadPriority::Current));
  gate.release();
  std::vector<PageLoadResult> results = take(client, 1);
  EXPECT_EQ(ids_of(results), (std::vector<uint64_t>{9}));
  EXPECT_EQ(results[0].dir, other);
}

// Quitting while a page is being built: dropping the client returns at once, the thread stops
// before its next stroke and delivers nothing.
TEST_F(PageLoaderTest, DroppingTheClientDoesNotWaitForTheBuildUnderWay) {
  write_page(dir, page_with_box(1));
  GateLayouter gate;
  PageLoaderClient client = start(gate);
  ASSERT_TRUE(request_page_load(client, dir, 1, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Neighbour));
  ASSERT_TRUE(gate.wait_entered());
  const std::shared_ptr<std::atomic<bool>> ended = client.thread_ended;
  drop_page_loader(client);  // returns although the thread is held inside the build
  EXPECT_FALSE(ended->load());
  EXPECT_FALSE(page_loader_running(client));
  EXPECT_FALSE(request_page_load(client, dir, 3, PageLoadPriority::Current));
  gate.release();
  const auto end = std::chrono::steady_clock::now() + kArrivalBound;
  while (!ended->load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_TRUE(ended->load());
  EXPECT_EQ(deliveries.count, 0);
}

// ---- the vertex budget ----

// Page 2 with one smooth stroke of 50 samples; its bound is known exactly.
struct PageBudgetTest : PageLoaderTest {
  PageData big = page_record(2);
  uint64_t bound = 0;

  void SetUp() override {
    PageLoaderTest::SetUp();
    StrokeData s;
    s.id = 5;
    for (int i = 0; i < 50; ++i) s.samples.push_back(SampleData{10.0f + 3.0f * i, 100.0f, 0.5f, 0.01 * i});
    big.strokes = {s};
    write_page(dir, big);
    bound = page_ink_vertex_bound(big);
  }
};

TEST_F(PageBudgetTest, APageJustOverTheBudgetIsRefusedAsTooLargeAndLeftUntouched) {
  const std::string before = read_file(dir / "page_2.json");
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened->doc;
  testing::internal::CaptureStderr();
  Status<StorageError> loaded = ensure_page_loaded(dir, doc, 1, text, clock, PageBuildLimits{bound - 1, nullptr});
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(loaded.ok());
  ASSERT_TRUE(loaded.error().is<StorageError::Io>());
  EXPECT_EQ(err, "[Storage] I/O-Fehler beim Lazy Loading von Seite 2: Die Datei ist zu groß\n");
  ASSERT_EQ(doc.page_map.count(2), 1u);
  EXPECT_EQ(doc.page_map.at(2).message, "I/O-Fehler: Die Datei ist zu groß");
  EXPECT_FALSE(doc.page_map.at(2).quarantine_path.has_value());
  EXPECT_TRUE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.pages[1].read_only);
  EXPECT_TRUE(doc.pages[1].strokes.empty());
  EXPECT_EQ(read_file(dir / "page_2.json"), before);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 5u);  // the manifest and the four pages: nothing quarantined or written
}

TEST_F(PageBudgetTest, APageWithinTheBudgetLoads) {
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened->doc;
  ASSERT_TRUE(ensure_page_loaded(dir, doc, 1, text, clock, PageBuildLimits{bound, nullptr}).ok());
  EXPECT_FALSE(doc.pages[1].read_only);
  EXPECT_EQ(doc.pages[1].vertex_count, bound);
}

TEST_F(PageBudgetTest, TheLoaderThreadHoldsToItsBudgetToo) {
  PageLoaderClient client = start(text, bound - 1);
  ASSERT_TRUE(request_page_load(client, dir, 2, PageLoadPriority::Current));
  ASSERT_TRUE(request_page_load(client, dir, 3, PageLoadPriority::Neighbour));
  std::vector<PageLoadResult> results = take(client, 2);
  ASSERT_EQ(ids_of(results), (std::vector<uint64_t>{2, 3}));
  ASSERT_FALSE(results[0].read.ok());
  EXPECT_EQ(results[0].read.error().display(), "I/O-Fehler: Die Datei ist zu groß");
  EXPECT_TRUE(results[1].read.ok());
}

// Opening leaves a large first page to the loader instead of reading it while the window waits.
TEST_F(PageLoaderTest, OpeningLeavesALargeFirstPageForTheLoader) {
  PageData large = page_record(1, "Groß", 0);
  StrokeData s;
  s.id = 1;
  for (int i = 0; i < 40000; ++i) s.samples.push_back(SampleData{0.01f * i, 5.0f, 0.5f, 0.001 * i});
  large.strokes = {s};
  write_page(dir, large);
  ASSERT_GT(fs::file_size(dir / "page_1.json"), kSyncPageLoadBytes);
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(opened->doc.pages[0].loaded);
  EXPECT_EQ(opened->doc.pages[0].title, std::nullopt);
  EXPECT_TRUE(opened->doc.page_map.empty());
}

}  // namespace
}  // namespace tavrin::test
