// Importing the larger Rnote file of the shared fixtures (a handwritten lecture note of 501
// strokes, 3.9 MB of JSON once unpacked): the whole road from the file to the written notebook
// folder, and the reading alone (unpacking, the JSON tree and the conversion into elements).
// Peak memory (the process's high-water mark of resident memory) is reported as a counter.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "import/import_file.h"
#include "import/import_files.h"
#include "import/rnote.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const fs::path kLectureNote = fs::path(TAVRIN_SHARED_FIXTURES) / "peers" / "rnote" / "lecture_note_1.rnote";

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ImportRnote(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("tavrin-bench-rnote-" + std::to_string(::getpid()));
  const BuiltinTextLayouter layouter;
  for (auto _ : state) {
    auto nb = import_file(root, "Vorlesung", kLectureNote, layouter);
    if (!nb) state.SkipWithError(nb.error().c_str());
    benchmark::DoNotOptimize(nb);
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ImportRnote)->Unit(benchmark::kMillisecond);

void BM_ReadRnote(benchmark::State& state) {
  auto file = read_whole_import_file(kLectureNote);
  if (!file) {
    state.SkipWithError(file.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto json = read_import_file(*file);
    auto doc = parse_rnote_document(*json);
    benchmark::DoNotOptimize(doc);
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ReadRnote)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
