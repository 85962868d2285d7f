// The search across every notebook, as the search window runs it with "all notebooks": a library
// of 200 generated notebooks of 5 pages of handwriting (50 strokes of 60 samples each), every
// page with recognised text in the notebook's cache, and one page per notebook that also holds
// a text box (so its file must be parsed). The query occurs in one notebook only, so the search
// reads the whole library instead of stopping at 80 hits.
//
// And the search that finds nothing in the open notebook of 500 pages of 200 strokes of 80
// samples, opened as the program opens it (only its first pages loaded): every other page is
// looked at on disk.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "format/page_file.h"
#include "ocr/ocr_cache.h"
#include "search/search.h"
#include "storage/notebook_dir.h"
#include "support/model_fakes.h"
#include "storage/page_load.h"
#include "support/big_notebook.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int kNotebooks = 200;
constexpr uint32_t kPages = 5;

const fs::path& library() {
  static test::TempDir* dir = [] {
    auto* d = new test::TempDir;
    for (int n = 0; n < kNotebooks; ++n) {
      const fs::path nb = *d / ("heft_" + std::to_string(n));
      test::write_big_notebook(nb, {kPages, 50, 60});
      OcrCache cache;
      for (uint64_t id = 1; id <= kPages; ++id) {
        const std::string word = n == 123 && id == 3 ? "Zebrastreifen" : "Mitschrift";
        ocr_cache_insert(cache, id, 1000 + id, "Vorlesung " + std::to_string(n) + "\n" + word + " Seite " + std::to_string(id));
      }
      (void)save_ocr_cache(nb, cache);
      auto page = load_page_file(nb, kPages);
      if (!page) continue;
      StrokeData box;
      box.id = 10000;
      box.samples = {SampleData{0, 0}, SampleData{500, 0}, SampleData{500, 80}, SampleData{0, 80}};
      box.text = TextBox{"Zusammenfassung der Stunde", 24.0f, FontFamily::Sans, 0.0f};
      page->page.strokes.push_back(box);
      test::write_file(page_file_path(nb, kPages), serialize_page(page->page));
    }
    return d;
  }();
  return dir->path();
}

void BM_SearchAllNotebooks(benchmark::State& state) {
  const fs::path& root = library();
  const fs::path open = root / "heft_0";
  size_t hits = 0;
  for (auto _ : state) {
    const auto found = search_library(root, "heft_0", "Heft 0", {}, open, "zebra");
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["notebooks"] = kNotebooks;
}
BENCHMARK(BM_SearchAllNotebooks)->Unit(benchmark::kMillisecond);

void BM_SearchMissIn500Pages(benchmark::State& state) {
  static test::TempDir* dir = [] {
    auto* d = new test::TempDir;
    test::write_big_notebook(*d / "lang", {500, 200, 80});
    return d;
  }();
  const fs::path nb = *dir / "lang";
  test::FakeTextLayouter text;
  auto opened = open_notebook(nb, text);
  if (!opened) {
    state.SkipWithError("the notebook did not open");
    return;
  }
  size_t hits = 0;
  for (auto _ : state) {
    const auto found = search_notebook("lang", "Lang", opened->doc.pages, nb, "zebra");
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchMissIn500Pages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace tavrin
