// The tile view of the pages sidebar asks for every missing page on each frame while pages are
// still being read. Measured: one such ask for a 200-page notebook whose pages the page loader
// already has outstanding, the per-frame cost of that wait.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/page_navigation.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr size_t kPages = 200;

void BM_AskForOutstandingPages(benchmark::State& bench) {
  test::TempDir dir;
  AppState state;
  state.notebook.notebook_dir = dir / "nb";
  std::filesystem::create_directories(state.notebook.notebook_dir);
  std::vector<Page> pages(kPages);
  for (size_t i = 0; i < kPages; ++i) pages[i].id = i + 1;
  state.notebook.document = Document::from_pages(std::move(pages), 0, 1, kPages + 1);
  // The first ask queues them; the files do not exist, so each ends as an error that is never
  // taken and the pages stay outstanding.
  request_all_notebook_pages(state);
  for (auto _ : bench) {
    request_all_notebook_pages(state);
    benchmark::DoNotOptimize(state.workers.page_loader.outstanding.size());
  }
  if (state.workers.page_loader.outstanding.size() != kPages) bench.SkipWithError("pages were not outstanding");
}
BENCHMARK(BM_AskForOutstandingPages);

}  // namespace
}  // namespace tavrin
