// Reading and writing a large page file, 500 strokes of 200 samples each, beside
// nlohmann::json parsing the same bytes into its own tree (the peer; used only here).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "format/page_file.h"
#include "storage/page_load.h"
#include "storage/page_save.h"

namespace tavrin {
namespace {

// One generated page feeds all the benchmarks here: page() keeps it after the first call, and
// page_bytes() keeps its serialized text. The read benchmarks and the nlohmann peer parse those
// same bytes, the write benchmark serializes the page anew, and the last two go through a
// temporary folder. Each ends in set_bytes, so the throughputs are counted against one file size
// and can be compared.
PageData make_page() {
  PageData page;
  page.format_version = 9;
  page.id = 7;
  page.background = Background::Grid5mm;
  page.title = "Übungsblatt 4";
  double t = 1700000000.0;
  for (int s = 0; s < 500; ++s) {
    StrokeData stroke;
    stroke.id = 5000 + static_cast<uint64_t>(s);
    stroke.color = {0.07f, 0.19f, 0.63f, 1.0f};
    stroke.width = 3.25f;
    if (s % 10 == 0) stroke.tool = StrokeTool::Highlighter;
    const float x0 = 80.0f + static_cast<float>(s % 25) * 77.9f;
    // Strokes start on a grid of 25 columns and 20 rows: the last, s = 499, is column 24 of row 19
    // and starts from x0 = 1949.6, y0 = 2766.7.
    const float y0 = 120.0f + static_cast<float>(s / 25) * 139.3f;
    for (int i = 0; i < 200; ++i) {
      const float a = static_cast<float>(i) * 0.091f;
      // The time runs on from stroke to stroke, so it rises over the whole page, by about 410 over
      // the 100 000 samples.
      t += 0.0041;
      stroke.samples.push_back(SampleData{x0 + 31.0f * std::cos(a) + static_cast<float>(i) * 0.37f,
                                          y0 + 19.0f * std::sin(a * 1.7f), 0.2f + 0.0031f * static_cast<float>(i),
                                          t});
    }
    page.strokes.push_back(std::move(stroke));
  }
  return page;
}

const PageData& page() {
  static const PageData p = make_page();
  return p;
}

const std::string& page_bytes() {
  static const std::string bytes = serialize_page(page());
  return bytes;
}

void set_bytes(benchmark::State& state) {
  // The library divides this total by the measured time to give bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page_bytes().size()));
  state.counters["file_MB"] = static_cast<double>(page_bytes().size()) / 1e6;
}

void BM_ReadPageBytes(benchmark::State& state) {
  for (auto _ : state) {
    Result<PageData, JsonError> p = page_data_from_json_slice(page_bytes());
    if (!p.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadPageBytes)->Unit(benchmark::kMillisecond);

void BM_ReadPageText(benchmark::State& state) {
  for (auto _ : state) {
    Result<PageData, JsonError> p = page_data_from_json_str(page_bytes());
    if (!p.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadPageText)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(page_bytes());
    benchmark::DoNotOptimize(j);
  }
  set_bytes(state);
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_WritePage(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = serialize_page(page());
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}
BENCHMARK(BM_WritePage)->Unit(benchmark::kMillisecond);

// The whole save and load through the file system, for orientation: the save includes the
// flush to the device that write_atomic does, so its figure depends on the disk.
struct BenchDir {
  std::filesystem::path path;
  BenchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tavrin-bench-XXXXXX").string();
    // mkdtemp replaces the six X in place, hence the writable data(); path is set only when the
    // folder was made.
    if (::mkdtemp(templ.data())) path = templ;
  }
  ~BenchDir() {
    // With the error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void BM_SavePageFile(benchmark::State& state) {
  BenchDir dir;
  for (auto _ : state) {
    Status<StorageError> r = save_page(dir.path, page());
    if (!r.ok()) state.SkipWithError("save failed");
  }
  set_bytes(state);
}
BENCHMARK(BM_SavePageFile)->Unit(benchmark::kMillisecond);

void BM_LoadPageFile(benchmark::State& state) {
  BenchDir dir;
  // Saved once before the loop, so the timing covers loading alone.
  if (!save_page(dir.path, page()).ok()) state.SkipWithError("save failed");
  for (auto _ : state) {
    Result<LoadedPageFile, StorageError> r = load_page_file(dir.path, page().id);
    if (!r.ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(r);
  }
  set_bytes(state);
}
BENCHMARK(BM_LoadPageFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
