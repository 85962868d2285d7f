// The canvas overlays of one frame (page separators, scroll bar, comment markers and the rest)
// for a continuous notebook of many placeholder pages, one comment on every page, the view on a
// page in the middle: the interface pass's own work on the processor, without a GPU. The
// argument is the page count; the time per frame and the resident set after building the
// notebook (MiB) are reported, to see what grows with the page count.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <fstream>
#include <string>
#include <vector>

#include "interface/ui_state.h"
#include "model/document.h"
#include "toolkit.h"
#include "ui/canvas_overlay.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

namespace tavrin {
namespace {

double resident_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

Document placeholders(size_t n) {
  std::vector<Page> pages(n);
  for (size_t i = 0; i < n; ++i) {
    pages[i].id = i + 1;
    pages[i].loaded = false;
    pages[i].comments.push_back(Comment{1, "Anna", 1, 500.0f, 500.0f, "Notiz", false});
  }
  return Document::from_pages(std::move(pages), n / 2, 1, n + 1);
}

void BM_OverlaysOfManyPages(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Document doc = placeholders(n);
  const double rss = resident_mib();
  const bench::ToolkitContext toolkit;

  UiState ui;
  ui.frame.view_transform = ViewTransform{100.0f, -200.0f, 0.4f};
  ui.frame.screen_rect = UiRect{0.0f, 0.0f, 1280.0f, 850.0f};
  ui::OverlayInputs in{doc, {}, std::nullopt, uint64_t{1765000000}, {}};
  in.continuous = true;
  for (auto _ : state) {
    ImGui::NewFrame();
    ActionList actions;
    ui::draw_overlays(ui, actions, in);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["rss_mib"] = rss;
}
BENCHMARK(BM_OverlaysOfManyPages)->Arg(1000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
