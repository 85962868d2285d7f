// What the tile view of the pages sidebar costs the frame on the processor, for a notebook of 200
// pages of handwriting (200 strokes of 100 samples each, 20 000 points a page): the interface
// pass of the grid in a scroll area showing 12 tiles (three rows), scrolled to the middle; the
// same with the whole sidebar around it (the list area then shows four rows); and the shapes of
// 12 thumbnails alone. The toolkit runs without a GPU, so this is the pass's own work: laying
// out 200 tiles and painting those in view.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cmath>
#include <vector>

#include "interface/tile_view.h"
#include "interface/ui_state.h"
#include "model/document.h"
#include "toolkit.h"
#include "ui/fonts.h"
#include "ui/page_tiles.h"
#include "ui/pages_panel.h"
#include "ui/widgets.h"

namespace tavrin {
namespace {

constexpr size_t kPages = 200;
constexpr int kStrokes = 200;
constexpr int kSamples = 100;

class NoLayout final : public TextLayouter {
 public:
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

Page written_page(uint64_t id) {
  Page page;
  page.id = id;
  page.loaded = true;
  for (int k = 0; k < kStrokes; ++k) {
    const float x0 = 80.0f + 95.0f * static_cast<float>(k % 20);
    const float y0 = 80.0f + 140.0f * static_cast<float>(k / 20);
    std::vector<StrokePoint> pts;
    for (int i = 0; i < kSamples; ++i) {
      const float s = static_cast<float>(i + k + static_cast<int>(id)) * 0.02f;
      pts.push_back(StrokePoint{x0 + 12.0f * s + 25.0f * std::sin(s * 3.0f), y0 + 30.0f * std::cos(s * 3.0f), 0.0, 0.5f});
    }
    page.strokes.push_back(Stroke::create(static_cast<uint64_t>(k + 1), std::move(pts), {}, Rgba{0.1f, 0.1f, 0.15f, 1}));
  }
  return page;
}

const Document& notebook() {
  static const Document doc = [] {
    std::vector<Page> pages;
    for (uint64_t id = 1; id <= kPages; ++id) pages.push_back(written_page(id));
    return Document::from_pages(std::move(pages), kPages / 2, kStrokes + 1, kPages + 1);
  }();
  return doc;
}

// One frame at a time in a window of its own, on the benchmarks' toolkit context.
class Toolkit {
 public:
  template <typename Body>
  void frame(Body&& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(60, 40));
    ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
  }

 private:
  bench::ToolkitContext context_;
};

// The grid of 200 tiles in a scroll area three rows high, scrolled to the middle: 12 visible.
void BM_TileGridTwelveVisible(benchmark::State& state) {
  const Document& doc = notebook();
  UiState ui;
  NoLayout layout;
  Toolkit kit;
  const float row = tile_height(doc) + kTileSpacing;
  const float visible_h = 3.0f * row - kTileSpacing;
  // The middle row starts on the scroll area's top edge, so no fourth row reaches into it.
  const float scroll = std::floor(kPages / kTileColumns / 2.0f) * row;
  size_t drawn = 0;
  for (auto _ : state) {
    kit.frame([&] {
      ImGui::SetNextWindowScroll(ImVec2(0.0f, scroll));
      ImGui::BeginChild("##grid", ImVec2(4 * kTileWidth + 3 * kTileSpacing, visible_h));
      ActionList actions;
      ui::tile_grid(doc, ui, ThumbnailLook{}, actions, layout);
      ImGui::EndChild();
    });
    drawn = static_cast<size_t>(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["vertices"] = static_cast<double>(drawn);
}
BENCHMARK(BM_TileGridTwelveVisible)->Unit(benchmark::kMillisecond);

// The whole sidebar as the frame hosts it, its list showing the first rows.
void BM_PagesPanel(benchmark::State& state) {
  const Document& doc = notebook();
  UiState ui;
  NoLayout layout;
  Toolkit kit;
  for (auto _ : state) {
    kit.frame([&] {
      ActionList actions;
      ui::pages_panel(doc, ui, ThumbnailLook{}, actions, layout);
    });
  }
}
BENCHMARK(BM_PagesPanel)->Unit(benchmark::kMillisecond);

// The shapes of 12 thumbnails, without the toolkit.
void BM_TwelveThumbnailShapes(benchmark::State& state) {
  const Document& doc = notebook();
  NoLayout layout;
  const float h = tile_height(doc);
  ThumbnailShapes shapes;
  const PdfThumbnailMap none;
  for (auto _ : state) {
    for (size_t i = 0; i < 12; ++i) {
      thumbnail_shapes(doc.pages[100 + i], TilePoint{0.0f, 0.0f}, h, ThumbnailLook{}, layout, none, shapes);
      benchmark::DoNotOptimize(shapes.points.data());
    }
  }
}
BENCHMARK(BM_TwelveThumbnailShapes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
