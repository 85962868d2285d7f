// Opening a notebook whose manifest lists 100 000 pages (ids only, no page files): reading
// the manifest and making a placeholder per page, which must stay linear in the page count.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/wall_clock.h"
#include "format/manifest_file.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "storage/atomic_write.h"
#include "storage/notebook_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The fixture writes the manifest to a temporary folder before the timed loop starts and removes
// the folder when the benchmark function returns. Each iteration opens that same folder again,
// with a text layouter that returns empty metrics, and compares the page count with kPages, so a
// manifest that was not written or came back short is reported as an error instead of a fast time.
constexpr uint64_t kPages = 100000;

struct NoLayout final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

struct ManyPageNotebook {
  fs::path dir;
  ManyPageNotebook() {
    // The process id gives runs at the same time separate folders; the folder's name also serves
    // as the notebook id.
    dir = fs::temp_directory_path() / ("tavrin-bench-open-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    NotebookManifest m;
    m.format_version = 9;
    m.id = dir.filename().string();
    m.title = "Viele Seiten";
    for (uint64_t id = 1; id <= kPages; ++id) {
      m.pages.push_back(PageMeta{id, Background::Lined, std::nullopt, false, 0, std::nullopt});
      m.page_ids.push_back(id);
    }
    m.next_stroke_id = 1;
    // One past the highest id listed, so 100001.
    m.next_page_id = kPages + 1;
    (void)write_atomic(dir / "manifest.json", serialize_manifest(m));
  }
  ~ManyPageNotebook() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_OpenNotebookOfManyPages(benchmark::State& state) {
  ManyPageNotebook nb;
  NoLayout text;
  for (auto _ : state) {
    Result<OpenedNotebook, StorageError> opened = open_notebook(nb.dir, text, system_wall_clock());
    if (!opened.ok() || opened->doc.pages.size() != kPages) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
  state.counters["pages"] = static_cast<double>(kPages);
}
BENCHMARK(BM_OpenNotebookOfManyPages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
