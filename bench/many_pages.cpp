// A continuous notebook of many placeholder pages, the view on a page in the middle, as a frame
// sees it: the canvas overlays of one frame (page separators, scroll bar, comment markers and the
// rest, one comment on every page), the interface pass's own work on the processor without a GPU;
// and the frame's layout steps (the page-size runs, the stack, the view kept on the pages, the
// page follow, the neighbours drawn, the page under the pointer). The argument is the page count;
// the time per frame, the resident set after building the notebook (MiB) and per listed page
// (bytes) are reported, to see what grows with the page count.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "editing/pointer_page.h"
#include "interface/page_scrollbar.h"
#include "interface/ui_state.h"
#include "model/document.h"
#include "render/view_limits.h"
#include "render/viewport.h"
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

// Takes no page: only counts that the pointer rule asked for one.
struct CountingSwitcher final : PageSwitcher {
  void go_to_page(size_t, bool) override { ++asked; }
  size_t asked = 0;
};

void BM_LayoutOfManyPages(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const double rss_empty = resident_mib();
  Document doc;
  doc.pages.resize(n);
  for (size_t i = 0; i < n; ++i) doc.pages[i].id = i + 1;
  // Every tenth page a little shorter: a run of sizes per page there, the worst of the kinds a
  // notebook has (an imported PDF of mixed sizes), against runs of thousands elsewhere.
  if (state.range(1) != 0) {
    for (size_t i = 0; i < n; i += 10) doc.pages[i].size = PageSize{2100.0f, 2900.0f};
  }
  doc.current = n / 2;
  const double rss = resident_mib();
  const auto first = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(page_size_runs(doc).runs.size());
  const std::chrono::duration<double, std::milli> built = std::chrono::steady_clock::now() - first;

  CanvasView view = new_canvas_view(1280, 850);
  view.viewport.user_zoom = 0.5f;
  FollowView follow;
  Selection selection;
  CountingSwitcher switcher;
  size_t drawn = 0;
  for (auto _ : state) {
    const PageStack stack = layout_pages(page_size_runs(doc), doc.current);
    benchmark::DoNotOptimize(continuous_scroll_correction(view, stack));
    benchmark::DoNotOptimize(follow_page(follow, view, stack, doc.current, false));
    drawn = visible_neighbour_pages(view, stack).size();
    benchmark::DoNotOptimize(page_scrollbar(stack, UiRect{0, 0, 1280, 850}, ViewTransform{0.0f, 0.0f, 0.2f}, false));
    update_pointer_hover(PointerHoverState{doc, view.viewport, selection, Tool::Pen, true, 1.0f}, switcher, 640.0f, 100.0f);
  }
  state.counters["runs"] = static_cast<double>(page_size_runs(doc).runs.size());
  state.counters["ms_runs_built"] = built.count();
  state.counters["neighbours"] = static_cast<double>(drawn);
  state.counters["rss_mib"] = rss;
  state.counters["B_per_page"] = (rss - rss_empty) * 1024.0 * 1024.0 / static_cast<double>(n);
}
BENCHMARK(BM_LayoutOfManyPages)
    ->ArgNames({"pages", "mixed"})
    ->Args({1000, 0})
    ->Args({1000000, 0})
    ->Args({10000000, 0})
    ->Args({10000000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin
