// The real recognition network reads text rendered from DejaVu Sans: as a line picture straight
// into the network, and as pen strokes (one vertical stroke per run of ink in each column of
// the rendered glyphs) through the whole line recognition, grouping and rasterising included.
#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/line_recognition.h"
#include "ocr/text_strokes.h"
#include "support/stroke_letters.h"
#include "support/temp_dir.h"
#include "support/test_models.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class RealText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    onnx::use_one_thread();
    dir_ = new test::TempDir();
    ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
    test::link_real_model(dir_->path());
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

// Block capitals written with a few straight pen strokes each, as a hand (or the mouse in the
// GUI test) writes them, read back as their word at the sizes a page shows them.
TEST_F(RealText, BlockCapitalsWrittenWithPenStrokesReadBack) {
  ASSERT_TRUE(model_);
  for (const char* word : {"HELLO", "FINAL", "HOTEL"}) {
    for (const float height : {60.0f, 150.0f}) {
      std::vector<Stroke> strokes;
      for (const test::LetterStroke& path : test::letter_strokes(word, 100.0f, 200.0f, height)) {
        std::vector<StrokePoint> pts;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
          for (int k = 0; k < 8; ++k) {
            const float t = float(k) / 8.0f;
            pts.push_back({path[i].x + (path[i + 1].x - path[i].x) * t, path[i].y + (path[i + 1].y - path[i].y) * t, 0.0, 0.5f});
          }
        }
        pts.push_back({path.back().x, path.back().y, 0.0, 0.5f});
        Stroke s = Stroke::create(strokes.size() + 1, std::move(pts), {}, Rgba{0, 0, 0, 1});
        s.width = 5.0f;
        strokes.push_back(std::move(s));
      }
      Result<std::string, std::string> read = recognise_strokes(*model_, strokes);
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, word) << "height " << height;
    }
  }
}

}  // namespace
}  // namespace tavrin
