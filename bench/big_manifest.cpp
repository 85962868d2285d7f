// Notebooks whose manifest lists 10^4, 10^6 and 7·10^6 pages (a bare id list, the form in which
// 7·10^6 pages stay below the manifest's size limit; no page files): the library scan that
// lists them, reading the whole manifest (what opening reads, and what the scan read before it
// only counted), and opening one. Each reports its time and, as counters, the heap bytes it holds
// afterwards per listed page ("held_B_per_page": for the scan nothing should stay, for the open
// notebook what the document and the manifest keep per page) and the heap's growth while it ran
// ("peak_B_per_page", sampled by a watcher thread every millisecond). Opening also tells what the
// document alone keeps per page ("doc_B_per_page") and how many pages it holds whole.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/wall_clock.h"
#include "model/text_layout.h"
#include "storage/atomic_write.h"
#include "storage/library_scan.h"
#include "storage/manifest_read.h"
#include "storage/notebook_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct NoLayout final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// A storage root holding one notebook of `pages` listed pages.
struct BigNotebook {
  fs::path root;
  fs::path dir;
  explicit BigNotebook(uint64_t pages) {
    root = fs::temp_directory_path() / ("tavrin-bench-big-" + std::to_string(::getpid()) + "-" + std::to_string(pages));
    dir = root / "viele";
    fs::create_directories(dir);
    std::string text =
        "{\"format_version\":9,\"id\":\"viele\",\"title\":\"Viele Seiten\",\"created_at\":1,\"modified_at\":2,"
        "\"current_page_index\":0,\"page_ids\":[";
    text.reserve(text.size() + pages * 9 + 64);
    for (uint64_t id = 1; id <= pages; ++id) {
      if (id > 1) text += ',';
      text += std::to_string(id);
    }
    text += "],\"next_stroke_id\":1,\"next_page_id\":" + std::to_string(pages + 1) + ",\"layout\":\"Paged\"}";
    (void)write_atomic(dir / "manifest.json", text);
  }
  ~BigNotebook() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The heap's largest size above `base` while it runs.
class PeakWatch {
 public:
  explicit PeakWatch(size_t base) : base_(base), thread_([this] {
    while (!stop_) {
      const size_t now = heap_in_use();
      if (now > peak_) peak_ = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  size_t finish() {
    stop_ = true;
    thread_.join();
    return peak_ > base_ ? peak_ - base_ : 0;
  }

 private:
  size_t base_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> peak_{0};
  std::thread thread_;
};

void report(benchmark::State& state, uint64_t pages, size_t held, size_t peak) {
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["held_B_per_page"] = static_cast<double>(held) / static_cast<double>(pages);
  state.counters["peak_B_per_page"] = static_cast<double>(peak) / static_cast<double>(pages);
}

void BM_LibraryScanOfBigManifest(benchmark::State& state) {
  const auto pages = static_cast<uint64_t>(state.range(0));
  BigNotebook nb(pages);
  size_t held = 0, peak = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = heap_in_use();
    PeakWatch watch(before);
    std::vector<LibraryEntry> entries = scan_library(nb.root);
    peak = watch.finish();
    held = heap_in_use() - std::min(heap_in_use(), before);
    if (entries.size() != 1 || entries[0].page_count != pages) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(entries);
  }
  report(state, pages, held, peak);
}

void BM_ReadWholeBigManifest(benchmark::State& state) {
  const auto pages = static_cast<uint64_t>(state.range(0));
  BigNotebook nb(pages);
  size_t held = 0, peak = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = heap_in_use();
    PeakWatch watch(before);
    Result<LoadedManifest, StorageError> read = read_manifest(nb.dir);
    peak = watch.finish();
    const size_t after = heap_in_use();
    held = after > before ? after - before : 0;
    if (!read.ok() || read->manifest.pages.size() != pages) state.SkipWithError("read failed");
    state.PauseTiming();
    { Result<LoadedManifest, StorageError> gone = std::move(read); }
    state.ResumeTiming();
  }
  report(state, pages, held, peak);
}

void BM_OpenBigManifest(benchmark::State& state) {
  const auto pages = static_cast<uint64_t>(state.range(0));
  BigNotebook nb(pages);
  NoLayout text;
  size_t held = 0, peak = 0, doc_held = 0, bodies = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = heap_in_use();
    PeakWatch watch(before);
    Result<OpenedNotebook, StorageError> opened = open_notebook(nb.dir, text, system_wall_clock());
    peak = watch.finish();
    const size_t after = heap_in_use();
    held = after > before ? after - before : 0;
    if (!opened.ok() || opened->doc.pages.size() != pages) state.SkipWithError("open failed");
    state.PauseTiming();
    // What the page list alone keeps, without the manifest the notebook holds beside it.
    { NotebookManifest gone = std::move(opened->manifest); }
    const size_t doc_only = heap_in_use();
    doc_held = doc_only > before ? doc_only - before : 0;
    bodies = opened.ok() ? opened->doc.pages.body_count() : 0;
    { Result<OpenedNotebook, StorageError> gone = std::move(opened); }
    state.ResumeTiming();
  }
  report(state, pages, held, peak);
  state.counters["doc_B_per_page"] = static_cast<double>(doc_held) / static_cast<double>(pages);
  state.counters["pages_in_memory"] = static_cast<double>(bodies);
}

BENCHMARK(BM_LibraryScanOfBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
