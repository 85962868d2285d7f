// The exported page looks like the canvas: one page with pressure ink, a shape, a highlighter
// stroke, a picture and a text box, drawn by the canvas on surfaceless EGL and rendered from its
// exported PDF by poppler at the same size; the mean difference per pixel and channel stays
// small, and so does the difference inside each element's own region.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "export/page_image.h"
#include "gpu/canvas_fixture.h"
#include "gpu/frame_textures.h"
#include "media/pdf_doc.h"
#include "model/record_build.h"
#include "render/picture_decode.h"
#include "render/texture_source.h"
#include "storage/assets.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin::gpu::testing {
namespace {

// The largest mean difference (0..255 per channel) we accept over the page: antialiasing and
// the two text rasterisers differ at edges, nothing more (measured here: 1.0 with 4 samples,
// 1.3 with one).
constexpr double kMeanDifferenceBound = 2.0;

constexpr uint32_t kW = 420, kH = 594;  // the A4 page at 0.2 px per unit
constexpr float kScale = 0.2f;

StrokeData pen(std::vector<Vec2> path, Rgba colour, float width, StrokeTool tool = StrokeTool::Pen) {
  StrokeData s;
  s.color = colour;
  s.width = width;
  s.tool = tool;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    for (int k = 0; k < 20; ++k) {
      const float t = k / 20.0f;
      // The pressure swells and falls along the path, so the widths must follow it.
      const float p = 0.3f + 0.6f * std::fabs(std::sin(0.15f * static_cast<float>(s.samples.size())));
      s.samples.push_back({path[i].x + (path[i + 1].x - path[i].x) * t, path[i].y + (path[i + 1].y - path[i].y) * t,
                           p, 0.008 * s.samples.size()});
    }
  }
  s.samples.push_back({path.back().x, path.back().y, 0.6f, 0.008 * s.samples.size()});
  return s;
}

StrokeData corners_of(float x0, float y0, float x1, float y1) {
  StrokeData s;
  s.color = {1, 1, 1, 1};
  s.width = 0;
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) s.samples.push_back({x, y, 1.0f, 0.0});
  return s;
}

// Page-unit rectangles of the elements, compared region by region, each with its own bound:
// there the edges weigh more (measured here with one sample and four: ink 0.5 and 1.4, circle
// 0.6 and 1.5, highlighter 0.2 and 0.6, the resampled picture 3.2, the text, drawn by two
// different glyph rasterisers, 11.1). A misplaced, too thin or wrongly blended element exceeds
// its bound many times over (a text one pixel off gives 19).
struct Region {
  const char* what;
  float x0, y0, x1, y1;
  double bound;
};
const Region kRegions[] = {
    {"pressure ink", 150, 250, 1850, 750, 3.0},
    {"circle shape", 1050, 1050, 1750, 1750, 3.0},
    {"highlighter", 150, 1820, 1950, 1980, 2.0},
    {"picture", 200, 1100, 800, 1500, 6.0},
    {"text box", 200, 2300, 1700, 2600, 15.0},
};

Page test_page(const std::string& picture) {
  PageData d;
  d.format_version = 9;
  d.id = 1;
  d.background = Background::Blank;
  d.strokes.push_back(pen({{200, 300}, {700, 600}, {1200, 300}, {1800, 700}}, {0, 0, 0, 1}, 12.0f));
  StrokeData circle = pen({{1400, 1400}, {1700, 1400}}, {0.8f, 0.1f, 0.1f, 1}, 10.0f, StrokeTool::Shape);
  circle.shape = RecognizedShape{CircleShape{{1400, 1400}, 300}};
  d.strokes.push_back(circle);
  d.strokes.push_back(pen({{200, 1900}, {1900, 1900}}, {1, 0.85f, 0, 0.4f}, 60.0f, StrokeTool::Highlighter));
  StrokeData image = corners_of(200, 1100, 800, 1500);
  image.image = picture;
  d.strokes.push_back(image);
  StrokeData text = corners_of(200, 2300, 1700, 2600);
  text.color = {0.1f, 0.1f, 0.6f, 1};
  text.text = TextBox{"Hallo Welt, wie geht es?", 90.0f, FontFamily::Sans, 1500.0f};
  text.typeset = true;
  d.strokes.push_back(text);
  return page_from_record(d, BuiltinTextLayouter{});
}

// A picture with hard edges and a soft gradient, so misplacement and resampling both show.
std::vector<uint8_t> picture_pixels(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool block = (x / 30 + y / 25) % 2 == 0;
      rgba.push_back(block ? 30 : static_cast<uint8_t>(255 * x / w));
      rgba.push_back(block ? 140 : 200);
      rgba.push_back(block ? 60 : static_cast<uint8_t>(255 * y / h));
      rgba.push_back(255);
    }
  }
  return rgba;
}

struct Redraws {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

class ExportLooksLikeCanvas : public CanvasTest {
 protected:
  // Frames until the picture thread has delivered every picture the page shows.
  void show_until_decoded(PictureDecodeClient& pictures, const std::shared_ptr<Redraws>& redraws) {
    for (int i = 0; i < 100; ++i) {
      int seen = 0;
      {
        std::lock_guard<std::mutex> lock(redraws->mutex);
        seen = redraws->count;
      }
      FrameTextureInputs in;
      in.notebook_dir = notebook.path();
      in.pictures = &pictures;
      update_frame_textures(*canvas, in);
      if (pictures.pending.empty() && pictures.ready.empty()) return;
      std::unique_lock<std::mutex> lock(redraws->mutex);
      redraws->changed.wait_for(lock, std::chrono::seconds(20), [&] { return redraws->count > seen; });
    }
    FAIL() << "the picture was never decoded";
  }

  test::TempDir notebook;
};

TEST_P(ExportLooksLikeCanvas, MeanDifferencePerPixelIsSmall) {
  resize(kW, kH);
  BuiltinTextLayouter layouter;
  canvas->text_layouter = &layouter;
  auto stored = store_rgba_as_png(notebook / "assets", 300, 200, picture_pixels(300, 200));
  ASSERT_TRUE(stored) << stored.error().display();
  Page page = test_page(stored->name);
  canvas->sync_renderer_page(page);
  look_at(kScale, {0, 0});
  auto redraws = std::make_shared<Redraws>();
  auto started = start_picture_decoder(picture_texture_levels, [redraws] {
    std::lock_guard<std::mutex> lock(redraws->mutex);
    ++redraws->count;
    redraws->changed.notify_all();
  });
  ASSERT_TRUE(started) << started.error();
  PictureDecodeClient pictures = std::move(started).value();
  show_until_decoded(pictures, redraws);
  const Image shown = frame();

  auto pdf = page_to_pdf_document(page, notebook / "assets", {0.8f, 0.8f, 0.8f, 1.0f});
  ASSERT_TRUE(pdf) << pdf.error();
  auto doc = open_pdf(pdf.value());
  ASSERT_TRUE(doc) << doc.error();
  auto exported = render_pdf_page_fit(doc.value(), 0, kH);
  ASSERT_TRUE(exported) << exported.error();
  ASSERT_EQ(exported.value().width, kW);
  ASSERT_EQ(exported.value().height, kH);

  const auto difference = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const auto c = shown.at(x, y);
        const uint8_t* e = &exported.value().pixels[(size_t{y} * kW + x) * 4];
        for (int k = 0; k < 3; ++k) sum += std::abs(c[k] - e[k]);
      }
    }
    return sum / (3.0 * (x1 - x0) * (y1 - y0));
  };
  uint64_t inked = 0;
  for (size_t i = 0; i < size_t{kW} * kH; ++i) {
    const uint8_t* e = &exported.value().pixels[i * 4];
    inked += e[0] + e[1] + e[2] < 600;
  }
  EXPECT_GT(inked, 10000u) << "the exported page shows the content";
  EXPECT_LT(difference(0, 0, kW, kH), kMeanDifferenceBound) << "mean difference per pixel and channel";
  for (const Region& r : kRegions) {
    const auto px = [](float v) { return static_cast<uint32_t>(v * kScale); };
    EXPECT_LT(difference(px(r.x0), px(r.y0), px(r.x1), px(r.y1)), r.bound) << r.what;
  }
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, ExportLooksLikeCanvas, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
