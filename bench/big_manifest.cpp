// Notebooks whose manifest lists 10^4, 10^6 and 7·10^6 pages (a bare id list, the form in which
// 7·10^6 pages stay below the manifest's size limit; no page files): the library scan that
// lists them, reading the whole manifest (what opening reads, and what the scan read before it
// only counted), and opening one. Each reports its time and, as counters, the heap bytes it holds
// afterwards per listed page ("held_B_per_page": for the scan nothing should stay, for the open
// notebook what the document and the manifest keep per page) and the heap's growth while it ran
// ("peak_B_per_page", sampled by a watcher thread every millisecond). Opening also tells what the
// document alone keeps per page ("doc_B_per_page") and how many pages it holds whole.
// Then the UI thread's part of a page turn and of a stroke in such a notebook (the manifest's
// page list brought up to date and its snapshot queued), each after the previous save was
// answered, and the send of a queued save to the worker.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "autosave/autosave.h"
#include "base/clock.h"
#include "base/wall_clock.h"
#include "model/page_strokes.h"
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

// Takes every save and keeps nothing: the worker's side is not what is measured.
struct NullStore final : PageStore {
  Status<StorageError> save_page(const fs::path&, const PageData&) override { return Unit{}; }
  Status<StorageError> save_manifest(const fs::path&, const NotebookManifest&) override { return Unit{}; }
};

// An open notebook of `pages` listed pages with its autosave, every save answered.
struct OpenBig {
  BigNotebook nb;
  NoLayout text;
  OpenedNotebook opened;
  Autosave autosave;
  explicit OpenBig(uint64_t pages)
      : nb(pages),
        opened(std::move(*open_notebook(nb.dir, text, system_wall_clock()))),
        autosave(nb.dir, std::make_shared<NullStore>(), std::make_shared<SteadyClock>()) {
    sync_manifest_pages(opened.manifest, opened.doc);
    request_manifest_save(autosave, opened.manifest);
    (void)flush_autosave(autosave);
    // The first turn after opening looks once through all slots for the pages in memory;
    // measured are the turns after it.
    sync_manifest_pages(opened.manifest, opened.doc);
  }
};

Stroke bench_stroke(uint64_t id) {
  return Stroke::create(id, {StrokePoint{10, 10, 0.0, 0.5f}, StrokePoint{20, 30, 0.01, 0.5f}}, {}, Rgba{});
}

void BM_PageTurnInBigNotebook(benchmark::State& state) {
  OpenBig big(static_cast<uint64_t>(state.range(0)));
  Document& doc = big.opened.doc;
  for (auto _ : state) {
    state.PauseTiming();
    (void)flush_autosave(big.autosave);
    const size_t next = doc.current + 1 < doc.pages.size() ? doc.current + 1 : 0;
    state.ResumeTiming();
    doc.current = next;
    sync_manifest_pages(big.opened.manifest, doc);
    request_manifest_save(big.autosave, big.opened.manifest);
  }
  state.counters["pages"] = static_cast<double>(doc.pages.size());
}

void BM_StrokeInBigNotebook(benchmark::State& state) {
  OpenBig big(static_cast<uint64_t>(state.range(0)));
  Document& doc = big.opened.doc;
  for (auto _ : state) {
    state.PauseTiming();
    (void)flush_autosave(big.autosave);
    state.ResumeTiming();
    add_stroke(doc.current_page(), bench_stroke(doc.next_stroke_id++));
    big.opened.manifest.next_stroke_id = doc.next_stroke_id;
    sync_manifest_pages(big.opened.manifest, doc);
    queue_page_save(big.autosave, doc.current_page(), big.opened.manifest);
  }
  state.counters["pages"] = static_cast<double>(doc.pages.size());
}

void BM_SendSaveOfBigNotebook(benchmark::State& state) {
  OpenBig big(static_cast<uint64_t>(state.range(0)));
  Document& doc = big.opened.doc;
  for (auto _ : state) {
    state.PauseTiming();
    (void)flush_autosave(big.autosave);
    doc.current = doc.current + 1 < doc.pages.size() ? doc.current + 1 : 0;
    sync_manifest_pages(big.opened.manifest, doc);
    request_manifest_save(big.autosave, big.opened.manifest);
    state.ResumeTiming();
    dispatch_pending(big.autosave);
  }
  state.counters["pages"] = static_cast<double>(doc.pages.size());
}

BENCHMARK(BM_LibraryScanOfBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBigManifest)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTurnInBigNotebook)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeInBigNotebook)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendSaveOfBigNotebook)->Arg(10000)->Arg(1000000)->Arg(7000000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
