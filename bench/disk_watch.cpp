// The disk watch's cost every 3 s: listing and hashing a notebook of 200 page files of 40 KB
// each (hashed) and 20 of 200 KB (time and size only), and one check that finds no change.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "storage/atomic_write.h"
#include "storage/disk_watch.h"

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

}  // namespace
}  // namespace tavrin
