// Importing the synthetic Xournal++ notebook of make_xopp.py (50 pages x 200 strokes x 80
// points): the whole road from the file to the written notebook folder, and the parse alone;
// and the large one of 500 pages (54 MB) the whole road only. Its file takes make_xopp.py about
// a minute and a half; TAVRIN_BENCH_XOPP500 may name one made before.
// Peak memory (the process's high-water mark of resident memory) is reported as a counter. The
// document is read and the pages are built and written by several threads: the import's CPU
// time is the whole process's, its time the wall clock's. The heap is tuned as the program's
// start tunes it (one arena for all threads), so the peak is the program's.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/allocator.h"
#include "import/import_file.h"
#include "import/import_files.h"
#include "import/xopp.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Before any thread starts, as in the program's main.
const bool g_tuned = (tune_allocator(), true);

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Workload {
  fs::path dir;
  fs::path file;
  explicit Workload(int pages) {
    dir = fs::temp_directory_path() /
          ("tavrin-bench-import-" + std::to_string(::getpid()) + "-" + std::to_string(pages));
    fs::create_directories(dir);
    file = dir / "synthetic.xopp";
    const char* made = pages == 500 ? std::getenv("TAVRIN_BENCH_XOPP500") : nullptr;
    if (made != nullptr && *made != '\0') {
      file = made;
      return;
    }
    const std::string tool = fs::path(TAVRIN_SHARED_FIXTURES).parent_path() / "tools" / "make_xopp.py";
    const std::string cmd = "python3 '" + tool + "' '" + file.string() + "' " + std::to_string(pages);
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  ~Workload() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const Workload& workload() {
  static const Workload w(50);
  return w;
}

const Workload& large_workload() {
  static const Workload w(500);
  return w;
}

void import_whole(benchmark::State& state, const Workload& w) {
  const BuiltinTextLayouter layouter;
  for (auto _ : state) {
    const fs::path root = w.dir / "root";
    auto nb = import_file(root, "Synthetic", w.file, layouter);
    if (!nb) state.SkipWithError(nb.error().c_str());
    benchmark::DoNotOptimize(nb);
    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_ImportXopp(benchmark::State& state) { import_whole(state, workload()); }
BENCHMARK(BM_ImportXopp)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// Run first or alone (--benchmark_filter=Large) for a peak that is its own.
void BM_ImportLargeXopp(benchmark::State& state) { import_whole(state, large_workload()); }
BENCHMARK(BM_ImportLargeXopp)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

void BM_ParseXopp(benchmark::State& state) {
  const Workload& w = workload();
  auto file = read_whole_import_file(w.file);
  for (auto _ : state) {
    auto xml = xopp_document_bytes(*file);
    auto pages = parse_xopp_xml(*xml);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ParseXopp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavrin
