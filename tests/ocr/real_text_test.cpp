// The real recognition network reads text rendered from DejaVu Sans: as a line picture straight
// into the network, and as pen strokes (one vertical stroke per run of ink in each column of
// the rendered glyphs) through the whole line recognition, grouping and rasterising included.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/line_recognition.h"
#include "support/temp_dir.h"
#include "support/test_models.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Grey coverage of `text` (0 paper, 255 ink) at a pixel size, with the baseline at row `base`.
struct Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;
};

Coverage render(const std::string& text, int pixels, int height, int base) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, TAVRIN_TEST_FONT_SANS, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  Coverage c;
  c.height = height;
  c.width = int(text.size()) * pixels + 16;
  c.ink.assign(size_t(c.width * height), 0);
  int pen = 4;
  for (char ch : text) {
    if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(ch)), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = pen + g->bitmap_left + int(col), y = base - g->bitmap_top + int(r);
        if (x < 0 || y < 0 || x >= c.width || y >= height) continue;
        uint8_t& dst = c.ink[size_t(y * c.width + x)];
        dst = std::max(dst, g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col]);
      }
    pen += int(g->advance.x >> 6);
  }
  // Cropped to the advance of the last glyph and a margin.
  const int cropped = std::min(c.width, pen + 4);
  std::vector<uint8_t> ink(size_t(cropped * height));
  for (int y = 0; y < height; ++y)
    std::copy_n(c.ink.begin() + y * c.width, cropped, ink.begin() + y * cropped);
  c.width = cropped;
  c.ink = std::move(ink);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return c;
}

class RealText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    onnx::use_one_thread();
    dir_ = new test::TempDir();
    ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
    fs::create_symlink(test::real_recognition_model(), *dir_ / kOcrModelFile);
    fs::create_symlink(test::real_recognition_dictionary(), *dir_ / kOcrDictFile);
    Result<OcrModel, std::string> loaded = load_ocr_model(dir_->path().string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    model_ = new OcrModel(std::move(*loaded));
  }
  static void TearDownTestSuite() {
    delete model_;
    delete dir_;
  }
  static test::TempDir* dir_;
  static OcrModel* model_;
};

test::TempDir* RealText::dir_ = nullptr;
OcrModel* RealText::model_ = nullptr;

const char* const kLines[] = {"Hello World 2026", "Quick brown fox", "tavrin 48 px"};

TEST_F(RealText, RenderedLinePicturesReadBackExactly) {
  ASSERT_TRUE(model_);
  for (const char* line : kLines) {
    const Coverage c = render(line, 32, kLineImageHeight, 34);
    const int width = (c.width + 7) / 8 * 8;
    std::vector<float> data(size_t(3 * kLineImageHeight * width), 1.0f);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < kLineImageHeight; ++y)
        for (int x = 0; x < c.width; ++x)
          data[size_t((p * kLineImageHeight + y) * width + x)] = 1.0f - 2.0f * float(c.ink[size_t(y * c.width + x)]) / 255.0f;
    const onnx::Tensor input = onnx::float_tensor({1, 3, kLineImageHeight, width}, std::move(data));
    Status<std::string> ran = onnx::run_plan(model_->plan, input);
    ASSERT_TRUE(ran.ok()) << ran.error();
    const onnx::Tensor& out = onnx::plan_output(model_->plan, 0);
    ASSERT_EQ(out.shape.size(), 3u);
    EXPECT_EQ(ctc_decode(out.f, out.shape[1], out.shape[2], model_->chars), line);
  }
}

// Pen strokes covering the rendered glyphs: one vertical stroke per run of ink in a column,
// `top` page units down.
void add_text_strokes(std::vector<Stroke>& strokes, const std::string& text, float top) {
  const Coverage c = render(text, 40, 60, 45);
  for (int x = 0; x < c.width; ++x) {
    int y = 0;
    while (y < c.height) {
      if (c.ink[size_t(y * c.width + x)] < 128) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < c.height && c.ink[size_t(y * c.width + x)] >= 128) ++y;
      std::vector<StrokePoint> pts{{float(x), top + float(start), 0.0, 0.5f}, {float(x), top + float(y - 1), 0.0, 0.5f}};
      Stroke s = Stroke::create(strokes.size() + 1, std::move(pts), {}, Rgba{0.0f, 0.0f, 0.0f, 1.0f});
      s.width = 1.4f;
      strokes.push_back(std::move(s));
    }
  }
}

TEST_F(RealText, StrokesOfRenderedTextReadBackLineByLine) {
  ASSERT_TRUE(model_);
  struct Case {
    std::vector<std::string> lines;
    std::string expected;
  };
  const Case cases[] = {
      {{"Hello World 2026"}, "Hello World 2026"},
      {{"Hello World", "2026"}, "Hello World\n2026"},
  };
  for (const Case& c : cases) {
    std::vector<Stroke> strokes;
    for (size_t k = 0; k < c.lines.size(); ++k) add_text_strokes(strokes, c.lines[k], float(k) * 80.0f);
    // A highlighter stroke across everything is not handwriting and must not disturb the lines.
    Stroke marker = Stroke::create(9999, {{0.0f, 0.0f, 0.0, 0.5f}, {400.0f, 150.0f, 0.0, 0.5f}}, {}, Rgba{1, 1, 0, 0.4f});
    marker.tool = StrokeTool::Highlighter;
    strokes.push_back(marker);
    Result<std::string, std::string> read = recognise_strokes(*model_, strokes);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

}  // namespace
}  // namespace tavrin
