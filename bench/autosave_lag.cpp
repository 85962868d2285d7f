// From the pen lifting to the page on disk, on a page of 2000 strokes of 100 samples (a page file
// of about 10 MB) while every frame holds the UI thread for the argument's milliseconds. The
// loop is the program's: the finished stroke is queued (its snapshot taken on the UI thread), then
// rounds of the autosave's turn before the frame, the frame, and the idle step, until the
// worker's answer says the page file is written and renamed into place. Reported, the worst of
// the runs: `to_disk_s`, from the stroke's end to that answer (the debounce is 1.5 s of it);
// `queue_s`, the queuing on the UI thread; `sent_to_saved_s`, from the job sent to its answer;
// `renamed_s`, from the stroke's end to the new file renamed into place (before the answer, the
// writer records what it wrote for the next save's comparison); `worker_save_s`, the page
// store's save on the worker (the first save of the page included).
//
// The split of that road, one step at a time on the same page after a new stroke, in
// milliseconds per save: on the UI thread the snapshot queued and the copy sent to the worker;
// on the worker the serialisation in full and with the pieces kept from the last save, the look
// at the file on disk, the test for our own last write, the atomic write (with both flushes to
// the device, so it depends on the disk), the registry's record, and the whole save through the
// program's page store; the disk watch's reading of the file afterwards (on the UI thread); and
// the megabytes the page store keeps for the page beside the file's.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/about_to_wait.h"
#include "autosave/file_page_store.h"
#include "base/sha256.h"
#include "format/content_registry.h"
#include "format/page_file.h"
#include "format/page_write_cache.h"
#include "model/page_strokes.h"
#include "model/snapshot.h"
#include "storage/atomic_write.h"
#include "storage/notebook_dir.h"
#include "storage/page_conflict.h"
#include "storage/page_load.h"
#include "storage/page_save.h"
#include "support/big_notebook.h"
#include "support/headless_pager.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program's page store, timing each page save on the worker.
class TimedPageStore final : public PageStore {
 public:
  Status<StorageError> save_page(const fs::path& dir, const PageData& page) override {
    const Clock::time_point from = Clock::now();
    Status<StorageError> saved = store_.save_page(dir, page);
    const double took = std::chrono::duration<double>(Clock::now() - from).count();
    double seen = worst_s.load();
    while (took > seen && !worst_s.compare_exchange_weak(seen, took)) {
    }
    return saved;
  }
  Status<StorageError> save_manifest(const fs::path& dir, const NotebookManifest& manifest) override {
    return store_.save_manifest(dir, manifest);
  }
  std::atomic<double> worst_s{0};

 private:
  FilePageStore store_;
};

void BM_StrokeToDiskOnAFullPage(benchmark::State& state) {
  const auto frame_time = std::chrono::milliseconds(state.range(0));
  const fs::path root = fs::temp_directory_path() / ("tavrin-bench-save-" + std::to_string(::getpid()));
  const fs::path dir = root / "voll";
  if (!test::write_big_notebook(dir, {.pages = 1, .strokes_per_page = 2000, .samples_per_stroke = 100})) {
    state.SkipWithError("the notebook could not be written");
    return;
  }
  test::NoTextLayout text;
  auto opened = open_notebook(dir, text);
  if (!opened) {
    state.SkipWithError("the notebook could not be opened");
    return;
  }
  AppState app;
  app.notebook.document = std::move(opened->doc);
  app.notebook.manifest = std::move(opened->manifest);
  if (!ensure_page_loaded(dir, app.notebook.document, 0, text)) {
    state.SkipWithError("the page could not be loaded");
    return;
  }
  auto store = std::make_shared<TimedPageStore>();
  app.notebook.autosave.emplace(dir, store, std::make_shared<SteadyClock>());
  Page& page = app.notebook.document.current_page();
  uint64_t next_id = 1'000'000;
  double worst = 0, worst_queue = 0, worst_write = 0, worst_renamed = 0;
  const fs::path page_file = dir / ("page_" + std::to_string(page.id) + ".json");
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  for (auto _ : state) {
    // The page is on disk when the new file is renamed into place: its inode changes.
    struct stat before_save {};
    (void)::stat(page_file.c_str(), &before_save);
    std::atomic<bool> watching{true};
    Clock::time_point renamed{};
    std::thread watcher([&] {
      while (watching.load()) {
        struct stat now {};
        if (::stat(page_file.c_str(), &now) == 0 && now.st_ino != before_save.st_ino) {
          renamed = Clock::now();
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    const Clock::time_point lifted = Clock::now();
    add_stroke(page, test::ink(next_id++, {{100, 100}, {200, 150}, {300, 120}}));
    queue_page_save(*app.notebook.autosave, page, app.notebook.manifest);
    const Clock::time_point queued = Clock::now();
    Clock::time_point sent{};
    auto step = [&] {
      autosave_step(app);
      if (sent == Clock::time_point{} && app.notebook.autosave->in_flight > 0) sent = Clock::now();
    };
    while (app.notebook.autosave->status != SaveStatus::Saved) {
      step();                                   // before the frame
      std::this_thread::sleep_for(frame_time);  // the frame holds the thread
      step();                                   // the idle step
      if (app.notebook.autosave->status != SaveStatus::Saved) std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    const Clock::time_point done = Clock::now();
    watching.store(false);
    watcher.join();
    state.SetIterationTime(seconds(done - lifted));
    worst = std::max(worst, seconds(done - lifted));
    if (renamed != Clock::time_point{}) worst_renamed = std::max(worst_renamed, seconds(renamed - lifted));
    worst_queue = std::max(worst_queue, seconds(queued - lifted));
    worst_write = std::max(worst_write, seconds(done - sent));
  }
  state.counters["to_disk_s"] = benchmark::Counter(worst);
  state.counters["queue_s"] = benchmark::Counter(worst_queue);  // the snapshot on the UI thread
  state.counters["sent_to_saved_s"] = benchmark::Counter(worst_write);
  state.counters["renamed_s"] = benchmark::Counter(worst_renamed);  // the file in place
  state.counters["worker_save_s"] = benchmark::Counter(store->worst_s.load());  // the page store's save
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_StrokeToDiskOnAFullPage)
    ->ArgName("frame_ms")
    ->Arg(16)
    ->Arg(250)
    ->Arg(400)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaveSplitOnAFullPage(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("tavrin-bench-split-" + std::to_string(::getpid()));
  const fs::path dir = root / "voll";
  test::NoTextLayout text;
  if (!test::write_big_notebook(dir, {.pages = 1, .strokes_per_page = 2000, .samples_per_stroke = 100})) {
    state.SkipWithError("the notebook could not be written");
    return;
  }
  auto opened = open_notebook(dir, text);
  if (!opened || !ensure_page_loaded(dir, opened->doc, 0, text)) {
    state.SkipWithError("the notebook could not be opened");
    return;
  }
  Document& doc = opened->doc;
  Page& page = doc.current_page();
  const fs::path target = dir / ("page_" + std::to_string(page.id) + ".json");
  const fs::path key = normalize_path(target);
  FilePageStore store;
  PagePieces pieces;
  (void)serialize_page(snapshot_page(page), pieces);
  if (!store.save_page(dir, snapshot_page(page))) {
    state.SkipWithError("the page could not be saved");
    return;
  }
  uint64_t next_id = 1'000'000;
  std::map<std::string, double> total;
  auto timed = [&total](const char* name, auto&& step) {
    const Clock::time_point from = Clock::now();
    step();
    total[name] += std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  for (auto _ : state) {
    add_stroke(page, test::ink(next_id++, {{100, 100}, {200, 150}, {300, 120}}));
    PageData snapshot;
    timed("ui_snapshot_ms", [&] { snapshot = snapshot_page(page); });
    timed("ui_copy_ms", [&] { benchmark::DoNotOptimize(PageData(snapshot)); });
    std::string full, ours;
    timed("serialise_ms", [&] { full = serialize_page(snapshot); });
    timed("serialise_kept_ms", [&] { ours = serialize_page(snapshot, pieces); });
    if (ours != full) state.SkipWithError("the kept pieces changed the bytes");
    std::optional<std::string> disk;
    timed("read_disk_ms", [&] { disk = read_before_writing(target, kMaxPageFileBytes).value(); });
    timed("own_write_test_ms", [&] { benchmark::DoNotOptimize(own_write_matches(page_content_registry(), key, *disk)); });
    timed("sha256_ms", [&] { benchmark::DoNotOptimize(sha256(ours)); });
    timed("write_atomic_ms", [&] { (void)write_atomic(target, ours); });
    std::string recorded = ours;  // the save hands its own bytes over
    timed("record_ms", [&] { record_own_write(page_content_registry(), key, std::move(recorded)); });
    timed("store_save_ms", [&] { (void)store.save_page(dir, snapshot); });
    timed("watch_reload_ms", [&] {
      auto record = load_page_file_tracked(dir, page.id);
      benchmark::DoNotOptimize(record && page_data_eq(snapshot_page(page), *record));
    });
  }
  for (const auto& [name, ms] : total) state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  state.counters["kept_mb"] = benchmark::Counter(static_cast<double>(store.kept_bytes()) / (1 << 20));
  state.counters["file_mb"] = benchmark::Counter(static_cast<double>(fs::file_size(target)) / (1 << 20));
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_SaveSplitOnAFullPage)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
