// Text boxes: laying out a 2000-character box with ten inline formulas, and one of Hebrew and
// Arabic mixed with English, rasterising its texture at zoom 1, laying it out again after one
// typed character (every edit lays the whole box out again), and the scanner over a megabyte
// without closing delimiters.
#include <benchmark/benchmark.h>

#include <string>

#include "render/text_texture.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

// About 2000 characters of prose with ten formulas spread through it.
std::string content() {
  static const char* const formulas[] = {
      "$\\frac{1}{2}$", "$x^2 + y^2 = r^2$", "$\\sqrt{a+b}$", "$\\sum_{i=1}^n i$", "$\\alpha \\le \\beta$",
      "$\\int_0^1 f(x)\\,dx$", "$e^{i\\pi} + 1 = 0$", "$\\left( \\frac{a}{b} \\right)$", "$\\binom{n}{k}$",
      "$\\hat{x}_1$"};
  std::string s;
  for (int i = 0; i < 10; ++i) {
    while (s.size() < static_cast<size_t>(190 * (i + 1))) s += "the quick brown fox jumps ";
    s += formulas[i];
    s += ' ';
  }
  return s;
}

TextBox box() { return TextBox{content(), 42.333332f, FontFamily::Sans, 1500.0f}; }

void BM_LayoutBox(benchmark::State& state) {
  const TextBox b = box();
  for (auto _ : state) benchmark::DoNotOptimize(layout_text_box(b, true));
  state.counters["chars"] = static_cast<double>(b.content.size());
}
BENCHMARK(BM_LayoutBox)->Unit(benchmark::kMillisecond);

// The same size of box in Hebrew and Arabic with English words between: every paragraph is
// shaped and each line ordered for display.
void BM_LayoutMixedDirectionBox(benchmark::State& state) {
  std::string s;
  while (s.size() < 1900) s += "עברית ומספרים 123 and English العربية مع English ";
  const TextBox b{s, 42.333332f, FontFamily::Sans, 1500.0f};
  for (auto _ : state) benchmark::DoNotOptimize(layout_text_box(b, true));
  state.counters["chars"] = static_cast<double>(b.content.size());
}
BENCHMARK(BM_LayoutMixedDirectionBox)->Unit(benchmark::kMillisecond);

void BM_TypeOneCharacter(benchmark::State& state) {
  TextBox b = box();
  for (auto _ : state) {
    b.content.insert(b.content.size() / 2, 1, 'x');
    benchmark::DoNotOptimize(layout_text_box(b, true));
    b.content.erase(b.content.size() / 2, 1);
  }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMillisecond);

void BM_Texture(benchmark::State& state) {
  const TextBox b = box();
  TextTextureRequest r{"text:bench", b.content, b.font, b.size, b.wrap_width, Rgba{0, 0, 0, 1}, 0.38f};
  for (auto _ : state) benchmark::DoNotOptimize(render_text_texture(r, 1.0f));
  const MipLevel m = render_text_texture(r, 1.0f);
  state.counters["px"] = static_cast<double>(m.width) * m.height;
}
BENCHMARK(BM_Texture)->Unit(benchmark::kMillisecond);

void BM_ScanUnclosed(benchmark::State& state) {
  std::string s;
  while (s.size() < (1u << 20)) s += "$a \\begin{ \\[ {";
  for (auto _ : state) benchmark::DoNotOptimize(scan_text_segments(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_ScanUnclosed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
