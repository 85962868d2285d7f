// Loading pages as the page loader does (read, parse, build within the vertex budget): the
// 200 MB page of 5.3 million samples, refused as too large after parsing, its parse alone, and
// a dense real page of 2000 strokes of 100 samples, loaded. Each reports the peak resident
// memory it reached (VmHWM, reset before each run through /proc/self/clear_refs). A full page
// of 5000 strokes (about 20 MB) is read and recorded as the UI thread installs it, and reports
// what the page-content registry then holds for it.
//
// The page files are written by a child process, so that building them leaves nothing in this
// process's memory.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <variant>

#include "format/content_registry.h"
#include "format/page_file.h"
#include "storage/page_load.h"
#include "storage/page_save.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class NoLayout final : public TextLayouter {
 public:
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

// Strokes of handwriting-like samples: loops drifting to the right, in rows.
PageData make_page(uint64_t id, int strokes, int samples) {
  PageData page;
  page.format_version = 9;
  page.id = id;
  page.background = Background::Grid5mm;
  // Quarter units and whole milliseconds, as short in the file as a pen's samples are.
  const auto quarter = [](float v) { return std::round(v * 4.0f) / 4.0f; };
  double t = 0.0;
  for (int s = 0; s < strokes; ++s) {
    StrokeData stroke;
    stroke.id = 1 + static_cast<uint64_t>(s);
    stroke.color = {0.07f, 0.19f, 0.63f, 1.0f};
    stroke.width = 3.25f;
    const float x0 = 80.0f + static_cast<float>(s % 25) * 77.9f;
    const float y0 = 120.0f + static_cast<float>((s / 25) % 20) * 139.3f;
    stroke.samples.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
      const float a = static_cast<float>(i) * 0.091f;
      t += 0.004;
      stroke.samples.push_back(SampleData{quarter(x0 + 31.0f * std::cos(a) + static_cast<float>(i % 200) * 0.37f),
                                          quarter(y0 + 19.0f * std::sin(a * 1.7f)), 0.5f,
                                          std::round(t * 1000.0) / 1000.0});
    }
    page.strokes.push_back(std::move(stroke));
  }
  return page;
}

void write_page_in_child(const fs::path& dir, uint64_t id, int strokes, int samples) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string text = serialize_page(make_page(id, strokes, samples));
    std::ofstream(page_file_path(dir, id), std::ios::binary) << text;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

struct Notebook {
  fs::path dir;
  Notebook() {
    char name[] = "/tmp/tavrin-bench-page-load-XXXXXX";
    dir = mkdtemp(name);
    write_page_in_child(dir, 1, 5300, 1000);  // 5.3 million samples, about 200 MB
    write_page_in_child(dir, 2, 2000, 100);   // a dense real page
    write_page_in_child(dir, 3, 5000, 100);   // a full page, above kPackedPageTextBytes
  }
  ~Notebook() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Notebook& notebook() {
  static const Notebook n;
  return n;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0.0;
}

void report(benchmark::State& state, uint64_t id, double peak) {
  state.counters["file_MB"] = static_cast<double>(fs::file_size(page_file_path(notebook().dir, id))) / 1e6;
  state.counters["peak_rss_MB"] = peak;
}

void BM_HugePageRefusedAfterParsing(benchmark::State& state) {
  const NoLayout text;
  const fs::path dir = notebook().dir;
  double peak = 0.0;
  for (auto _ : state) {
    reset_peak_rss();
    auto read = read_notebook_page(dir, 1, text);
    if (read.ok()) state.SkipWithError("the huge page was not refused");
    benchmark::DoNotOptimize(read);
    peak = std::max(peak, peak_rss_mb());
  }
  report(state, 1, peak);
}
BENCHMARK(BM_HugePageRefusedAfterParsing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HugePageParseOnly(benchmark::State& state) {
  const fs::path dir = notebook().dir;
  double peak = 0.0;
  for (auto _ : state) {
    reset_peak_rss();
    auto read = load_page_file(dir, 1);
    benchmark::DoNotOptimize(read);
    peak = std::max(peak, peak_rss_mb());
  }
  report(state, 1, peak);
}
BENCHMARK(BM_HugePageParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DensePageLoaded(benchmark::State& state) {
  const NoLayout text;
  const fs::path dir = notebook().dir;
  double peak = 0.0;
  uint64_t vertices = 0;
  for (auto _ : state) {
    reset_peak_rss();
    auto read = read_notebook_page(dir, 2, text);
    if (!read.ok()) {
      state.SkipWithError("the dense page was refused");
      break;
    }
    vertices = read->page.vertex_count;
    benchmark::DoNotOptimize(read);
    peak = std::max(peak, peak_rss_mb());
  }
  report(state, 2, peak);
  state.counters["vertices_M"] = static_cast<double>(vertices) / 1e6;
}
BENCHMARK(BM_DensePageLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bytes the registry's entry for the page keeps, plain or deflated.
uint64_t registry_bytes(const fs::path& dir, uint64_t id) {
  OwnWritesRegistry& registry = page_content_registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const RecordedBytes& e = registry.entries.at(normalize_path(page_file_path(dir, id)).string());
  return (e.plain ? e.plain->size() : 0) + e.deflated.size();
}

void BM_FullPageReadAndRecorded(benchmark::State& state) {
  const NoLayout text;
  const fs::path dir = notebook().dir;
  uint64_t held = 0;
  for (auto _ : state) {
    auto read = read_notebook_page(dir, 3, text);
    if (!read.ok()) {
      state.SkipWithError("the full page was refused");
      break;
    }
    std::visit([&](auto& t) { record_page_read(dir, 3, std::move(t)); }, read->text);
    held = registry_bytes(dir, 3);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(page_file_path(dir, 3))) / 1e6;
  state.counters["registry_MB"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_FullPageReadAndRecorded)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavrin
