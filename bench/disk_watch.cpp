// The disk watch's cost every 3 s: listing and hashing a notebook of 200 page files of 40 KB
// each (hashed) and 20 of 200 KB (time and size only), and one check that finds no change. And
// the check right after the autosave wrote a full page (2000 strokes of 100 samples, ~10 MB):
// known as the program's own write without reading it, beside the same page rewritten by
// another program in another layout, which takes the parse and the comparison with memory.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "storage/atomic_write.h"
#include "storage/disk_watch.h"
#include "format/page_file.h"
#include "model/snapshot.h"
#include "storage/notebook_dir.h"
#include "storage/page_save.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct NoLayout final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

struct Notebook {
  fs::path dir;
  Notebook() {
    dir = fs::temp_directory_path() / ("tavrin-bench-watch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int i = 0; i < 200; ++i) (void)write_atomic(dir / ("page_" + std::to_string(i) + ".json"), std::string(40000, 'x'));
    for (int i = 200; i < 220; ++i) (void)write_atomic(dir / ("page_" + std::to_string(i) + ".json"), std::string(200000, 'x'));
    (void)write_atomic(dir / "manifest.json", "{}");
  }
  ~Notebook() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_SnapshotDir(benchmark::State& state) {
  Notebook nb;
  for (auto _ : state) benchmark::DoNotOptimize(snapshot_dir(nb.dir));
}
BENCHMARK(BM_SnapshotDir)->Unit(benchmark::kMillisecond);

void BM_CheckWithoutChanges(benchmark::State& state) {
  Notebook nb;
  NoLayout text;
  Document doc = Document::create();
  NotebookManifest manifest;
  DiskWatch watch = DiskWatch::create(nb.dir, Instant{});
  const DiskCheckEnv env{text, "bench", true};
  for (auto _ : state) benchmark::DoNotOptimize(watch.check(doc, manifest, Instant{}, env));
}
BENCHMARK(BM_CheckWithoutChanges)->Unit(benchmark::kMillisecond);

// One open notebook of one full page, read into memory.
struct FullPage {
  fs::path dir;
  NoLayout text;
  Document doc;
  NotebookManifest manifest;
  FullPage() {
    dir = fs::temp_directory_path() / ("tavrin-bench-watch-full-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    PageData page;
    page.format_version = 9;
    page.id = 1;
    for (uint64_t s = 0; s < 2000; ++s) {
      StrokeData stroke;
      stroke.id = s + 1;
      stroke.color = {0.1f, 0.1f, 0.4f, 1.0f};
      for (int i = 0; i < 100; ++i) {
        const float x = 100.0f + static_cast<float>(s % 40) * 48.0f + static_cast<float>(i) * 0.37f;
        const float y = 150.0f + static_cast<float>(s / 40) * 55.0f + static_cast<float>((i * 7) % 23);
        stroke.samples.push_back(SampleData{x, y, 0.5f + static_cast<float>(i % 5) * 0.1f, 0.004 * i});
      }
      page.strokes.push_back(std::move(stroke));
    }
    (void)save_page(dir, page);
    NotebookManifest m;
    m.format_version = 9;
    m.id = "voll";
    m.pages.push_back(PageMeta{1, Background::Grid5mm, std::nullopt, false, 0, std::nullopt});
    m.page_ids = {1};
    m.next_stroke_id = 2001;
    m.next_page_id = 2;
    (void)save_manifest(dir, m);
    auto opened = open_notebook(dir, text);
    if (!opened) return;
    doc = std::move(opened->doc);
    manifest = std::move(opened->manifest);
    (void)ensure_page_loaded(dir, doc, 0, text);
  }
  ~FullPage() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// What the disk watch does after the autosave wrote the page: the page file has a new stamp.
void BM_CheckAfterOwnSave(benchmark::State& state) {
  FullPage nb;
  const DiskCheckEnv env{nb.text, "bench", true};
  DiskWatch watch = DiskWatch::create(nb.dir, Instant{});
  const PageData saved = snapshot_page(nb.doc.pages[0]);
  uint64_t parsed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)save_page(nb.dir, saved);
    state.ResumeTiming();
    parsed += watch.check(nb.doc, nb.manifest, Instant{}, env).parsed_pages;
  }
  state.counters["parsed_per_check"] = static_cast<double>(parsed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckAfterOwnSave)->Iterations(10)->Unit(benchmark::kMillisecond);

// The same page written by another program with other bytes: read, parsed and compared.
void BM_CheckAfterOutsideRewrite(benchmark::State& state) {
  FullPage nb;
  const DiskCheckEnv env{nb.text, "bench", true};
  DiskWatch watch = DiskWatch::create(nb.dir, Instant{});
  const std::string pretty = serialize_page_pretty(snapshot_page(nb.doc.pages[0]));
  const std::string compact = serialize_page(snapshot_page(nb.doc.pages[0]));
  bool flip = false;
  uint64_t parsed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)write_atomic(nb.dir / "page_1.json", flip ? compact : pretty);
    flip = !flip;
    state.ResumeTiming();
    parsed += watch.check(nb.doc, nb.manifest, Instant{}, env).parsed_pages;
  }
  state.counters["parsed_per_check"] = static_cast<double>(parsed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckAfterOutsideRewrite)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
