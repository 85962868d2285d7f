// Reading and writing a realistic page: 200 strokes of 100 samples each.

#include <benchmark/benchmark.h>

#include <cmath>

#include "json/value.h"
#include "format/page_file.h"

namespace tavrin {
namespace {

// Every value follows from the loop counters, with no random source, so each run measures the same
// 20,000 samples. Strokes fill a grid of 20 columns and 10 rows.
PageData make_page() {
  PageData page;
  page.format_version = 9;
  page.id = 42;
  page.background = Background::Lined;
  page.title = "Vorlesung 3";
  // Has to be a double: near 1.7e9 neighbouring floats lie 128 apart, so adding 0.0083 to one
  // would change nothing. It is not reset between strokes, so time keeps rising over the whole
  // page, by about 166 in total.
  double t = 1700000000.0;
  for (int s = 0; s < 200; ++s) {
    StrokeData stroke;
    stroke.id = 1000 + static_cast<uint64_t>(s);
    stroke.color = {0.11f, 0.23f, 0.71f, 1.0f};
    stroke.width = 4.5f;
    const float x0 = 100.0f + static_cast<float>(s % 20) * 95.3f;
    // The integer division picks the row: stroke 45 has 45 % 20 = 5 and 45 / 20 = 2, so it starts
    // at x0 = 576.5, y0 = 691.4.
    const float y0 = 150.0f + static_cast<float>(s / 20) * 270.7f;
    for (int i = 0; i < 100; ++i) {
      const float a = static_cast<float>(i) * 0.173f;
      t += 0.0083;
      stroke.samples.push_back(SampleData{x0 + 40.0f * std::cos(a) + static_cast<float>(i) * 0.7f,
                                          y0 + 25.0f * std::sin(a * 1.3f), 0.35f + 0.004f * static_cast<float>(i), t});
    }
    page.strokes.push_back(std::move(stroke));
  }
  return page;
}

// Built on the first call and then shared by reference, so later calls copy no samples.
const PageData& page() {
  static const PageData p = make_page();
  return p;
}

const std::string& page_text() {
  static const std::string text = serialize_page(page());
  return text;
}

void BM_WritePage(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = serialize_page(page());
    benchmark::DoNotOptimize(out);
  }
  // Set after the loop, outside the timing: the library divides this total by the measured time to
  // report bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_WritePage)->Unit(benchmark::kMillisecond);

void BM_ReadPageText(benchmark::State& state) {
  for (auto _ : state) {
    auto p = page_data_from_json_str(page_text());
    if (!p.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ReadPageText)->Unit(benchmark::kMillisecond);

// Takes the same text as BM_ReadPageText through the slice entry point, so the two results compare
// directly.
void BM_ReadPageBytes(benchmark::State& state) {
  for (auto _ : state) {
    auto p = page_data_from_json_slice(page_text());
    if (!p.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ReadPageBytes)->Unit(benchmark::kMillisecond);

void BM_ParseValueTree(benchmark::State& state) {
  for (auto _ : state) {
    auto v = parse_json_value(page_text());
    if (!v.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ParseValueTree)->Unit(benchmark::kMillisecond);

void BM_ReadPageFromValue(benchmark::State& state) {
  // Parsed once before the loop, so only the conversion from tree to page is timed.
  const JsonValue tree = parse_json_value(page_text()).value();
  for (auto _ : state) {
    auto p = page_data_from_json_value(tree);
    if (!p.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ReadPageFromValue)->Unit(benchmark::kMillisecond);

void BM_ValueTreeToBytes(benchmark::State& state) {
  const JsonValue tree = parse_json_value(page_text()).value();
  for (auto _ : state) {
    std::string out = json_value_to_vec(tree);
    benchmark::DoNotOptimize(out);
  }
  // The rate counts the text the tree was parsed from, not the size of out.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_ValueTreeToBytes)->Unit(benchmark::kMillisecond);

// Sets no byte count, so it reports time only.
void BM_WritePagePretty(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = serialize_page_pretty(page());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WritePagePretty)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
