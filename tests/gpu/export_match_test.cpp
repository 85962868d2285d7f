// The exported page looks like the canvas: one page with ink, a shape, a highlighter stroke and
// a text box, drawn by the canvas on surfaceless EGL and rendered from its exported PDF by
// poppler at the same size; the mean difference per pixel and channel stays small.
#include <gtest/gtest.h>

#include <cmath>

#include "export/page_image.h"
#include "gpu/canvas_fixture.h"
#include "gpu/frame_textures.h"
#include "media/pdf_doc.h"
#include "model/record_build.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin::gpu::testing {
namespace {

// The largest mean difference (0..255 per channel) we accept: antialiasing and the two text
// rasterisers differ at edges, nothing more.
constexpr double kMeanDifferenceBound = 3.0;

StrokeData pen(std::vector<Vec2> path, Rgba colour, float width, StrokeTool tool = StrokeTool::Pen) {
  StrokeData s;
  s.color = colour;
  s.width = width;
  s.tool = tool;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    for (int k = 0; k < 20; ++k) {
      const float t = k / 20.0f;
      s.samples.push_back({path[i].x + (path[i + 1].x - path[i].x) * t, path[i].y + (path[i + 1].y - path[i].y) * t,
                           0.6f, 0.008 * s.samples.size()});
    }
  }
  s.samples.push_back({path.back().x, path.back().y, 0.6f, 0.008 * s.samples.size()});
  return s;
}

Page test_page() {
  PageData d;
  d.format_version = 9;
  d.id = 1;
  d.background = Background::Blank;
  d.strokes.push_back(pen({{200, 300}, {700, 600}, {1200, 300}, {1800, 700}}, {0, 0, 0, 1}, 12.0f));
  StrokeData circle = pen({{1400, 1400}, {1700, 1400}}, {0.8f, 0.1f, 0.1f, 1}, 10.0f, StrokeTool::Shape);
  circle.shape = RecognizedShape{CircleShape{{1400, 1400}, 300}};
  d.strokes.push_back(circle);
  d.strokes.push_back(pen({{200, 1900}, {1900, 1900}}, {1, 0.85f, 0, 0.4f}, 60.0f, StrokeTool::Highlighter));
  StrokeData text;
  text.color = {0.1f, 0.1f, 0.6f, 1};
  text.width = 0;
  for (auto [x, y] : {std::pair{200.0f, 2300.0f}, {1700.0f, 2300.0f}, {1700.0f, 2600.0f}, {200.0f, 2600.0f}}) {
    text.samples.push_back({x, y, 1.0f, 0.0});
  }
  text.text = TextBox{"Hallo Welt, wie geht es?", 90.0f, FontFamily::Sans, 1500.0f};
  text.typeset = true;
  d.strokes.push_back(text);
  return page_from_record(d, BuiltinTextLayouter{});
}

class ExportLooksLikeCanvas : public CanvasTest {};

TEST_P(ExportLooksLikeCanvas, MeanDifferencePerPixelIsSmall) {
  constexpr uint32_t kW = 420, kH = 594;  // the A4 page at 0.2 px per unit
  resize(kW, kH);
  BuiltinTextLayouter layouter;
  canvas->text_layouter = &layouter;
  Page page = test_page();
  canvas->sync_renderer_page(page);
  look_at(0.2f, {0, 0});
  test::TempDir notebook;
  FrameTextureInputs in;
  in.notebook_dir = notebook.path();
  update_frame_textures(*canvas, in);
  const Image shown = frame();

  auto pdf = page_to_pdf_document(page, notebook / "assets", {0.8f, 0.8f, 0.8f, 1.0f});
  ASSERT_TRUE(pdf) << pdf.error();
  auto doc = open_pdf(pdf.value());
  ASSERT_TRUE(doc) << doc.error();
  auto exported = render_pdf_page_fit(doc.value(), 0, kH);
  ASSERT_TRUE(exported) << exported.error();
  ASSERT_EQ(exported.value().width, kW);
  ASSERT_EQ(exported.value().height, kH);

  double sum = 0.0;
  uint64_t inked = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const auto c = shown.at(x, y);
      const uint8_t* e = &exported.value().pixels[(size_t{y} * kW + x) * 4];
      for (int k = 0; k < 3; ++k) sum += std::abs(c[k] - e[k]);
      inked += e[0] + e[1] + e[2] < 600;
    }
  }
  const double mean = sum / (3.0 * kW * kH);
  EXPECT_GT(inked, 5000u) << "the exported page shows the content";
  EXPECT_LT(mean, kMeanDifferenceBound) << "mean difference per pixel and channel";
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, ExportLooksLikeCanvas, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
