// The vector PDF export of a synthetic notebook: 50 pages of 200 pen strokes of 80 points each,
// written to a file. Counters: the processor time of every thread per export, the process's peak
// memory, and how much the resident memory grew from the fifth page to the last (pages are
// written and released one at a time, so it should not grow with the page count; the notebook
// copy the job owns shrinks as its pages are taken), and the helpers the export starts (one per
// core it may run on: `taskset -c 0,1` shows a two-core machine).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "export/export_job.h"
#include "export/export_pool.h"
#include "export/pdf_export.h"
#include "model/record_build.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

PageData synthetic_page(uint64_t id, int strokes, int points) {
  PageData d;
  d.format_version = 9;
  d.id = id;
  d.background = Background::Grid5mm;
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(seed >> 40) / static_cast<float>(1ull << 24);
  };
  for (int s = 0; s < strokes; ++s) {
    StrokeData st;
    st.color = {next(), next(), next(), s % 10 == 0 ? 0.4f : 1.0f};
    st.width = 3.0f + 6.0f * next();
    float x = 100 + 1900 * next(), y = 100 + 2700 * next(), heading = 6.2831853f * next();
    for (int p = 0; p < points; ++p) {
      heading += 0.3f * (next() - 0.5f);
      x += 6.0f * std::cos(heading);
      y += 6.0f * std::sin(heading);
      st.samples.push_back({x, y, 0.3f + 0.5f * next(), 0.008 * p});
    }
    d.strokes.push_back(std::move(st));
  }
  return d;
}

double process_cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_NotebookPdf(benchmark::State& state) {
  const auto page_count = static_cast<size_t>(state.range(0));
  const Page page = page_from_record(synthetic_page(1, 200, 80), BuiltinTextLayouter{});
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "tavrin_bench_export.pdf";
  double growth = 0.0, cpu = 0.0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The job's own copy of the notebook, made before it starts, as the export action does.
    state.PauseTiming();
    std::vector<Page> pages;
    for (size_t i = 0; i < page_count; ++i) {
      pages.push_back(export_copy(page));
      pages.back().id = i + 1;
    }
    state.ResumeTiming();
    const double cpu_at_start = process_cpu_s();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    double at_fifth = 0.0;
    PdfExportInput input;
    input.page_count = page_count;
    input.page = [&](size_t i) -> Result<Page, std::string> {
      if (i == 5) at_fifth = resident_mb();
      return std::move(pages[i]);
    };
    PdfFile file;
    file.fd = fd;
    file.spill_dir = out.parent_path();
    auto written = write_notebook_pdf(file, input);
    ::close(fd);
    if (!written) state.SkipWithError(written.error().c_str());
    cpu += process_cpu_s() - cpu_at_start;
    growth = resident_mb() - at_fifth;
    bytes = file.flushed;
  }
  std::filesystem::remove(out);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["growth_mb"] = growth;
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["file_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["helpers"] = static_cast<double>(export_helper_count());
}
// Pages are finished on helper threads: the wall clock is what the user waits for; cpu_s is the
// processor time of all threads, which a loaded machine does not inflate.
BENCHMARK(BM_NotebookPdf)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of typed text in both faces, written into memory, as a page picture or a copied
// selection makes it: both faces are embedded whole each time, packed once per process.
void BM_TextPagePdf(benchmark::State& state) {
  PageData d;
  d.format_version = 9;
  d.id = 1;
  for (int i = 0; i < 12; ++i) {
    StrokeData s;
    s.color = {0.1f, 0.1f, 0.4f, 1.0f};
    const float x = 150.0f, y = 150.0f + 220.0f * static_cast<float>(i);
    for (auto [px, py] : {std::pair{x, y}, {x + 1800, y}, {x + 1800, y + 200}, {x, y + 200}}) {
      s.samples.push_back({px, py, 1.0f, 0.0});
    }
    s.text = TextBox{i % 3 == 2 ? "for (int i = 0; i < n; ++i) sum += a[i];"
                                : "Die Ableitung von $x^2$ ist $2x$, und \\frac{1}{2} ist die Hälfte.",
                     50.0f, i % 3 == 2 ? FontFamily::Mono : FontFamily::Sans, 1800.0f};
    s.typeset = true;
    d.strokes.push_back(std::move(s));
  }
  const Page page = page_from_record(d, BuiltinTextLayouter{});
  uint64_t bytes = 0;
  for (auto _ : state) {
    PdfExportInput input;
    input.page_count = 1;
    input.page = [&](size_t) -> Result<Page, std::string> { return page.clone(); };
    PdfFile file;
    auto written = write_notebook_pdf(file, input);
    if (!written) state.SkipWithError(written.error().c_str());
    bytes = file.buffer.size();
  }
  state.counters["file_kb"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_TextPagePdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin
