// The text builder shared by the readers, on what a peer's file can hand it: sizes, widths,
// axes and places that are no usable numbers, display formulas on an unbounded width, and text
// so long or so large that its box would reach beyond what the canvas draws.
#include "import/builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/text_layout.h"

namespace tavrin {
namespace {

TEST(ImportTextBuilder, EveryTextComesOutAsABoxTheCanvasCanDraw) {
  const std::string long_line(100000, 'x');
  struct Case {
    std::string text;
    std::array<float, 4> axes;
    float size, x, y, wrap;
    bool fixed;
  } cases[] = {
      {"$$x^2$$", {1, 0, 0, 1}, 40, 100, 100, 0, false},
      {"Zeile\n\\[\\begin{aligned}a&=b\\\\c&=d\\end{aligned}\\]\nnoch eine", {1, 0, 0, 1}, 40, 0, 0, 0, false},
      {"Text", {1, 0, 0, 1}, NAN, NAN, INFINITY, NAN, true},
      {"Text", {1, 0, 0, 1}, INFINITY, 0, 0, INFINITY, true},
      {"Text", {1, 0, 0, 1}, -5, 0, 0, -INFINITY, true},
      {"Text", {1, 0, 0, 1}, 1e38f, 0, 0, 1e38f, true},
      {"Text", {NAN, 0, 0, 1}, 40, 0, 0, 0, false},
      {"Text", {1e38f, 0, 0, 1e38f}, 40, 3e38f, 3e38f, 0, false},
      {long_line, {1, 0, 0, 1}, 20000, 0, 0, 0, false},
      {long_line + "\n$$" + long_line + "$$", {1, 0, 0, 1}, 400, 0, 0, 0, false},
  };
  const BuiltinTextLayouter layouter;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.substr(0, 40) << " size " << c.size << " wrap " << c.wrap);
    const StrokeData s =
        build_import_text_stroke(layouter, 7, c.text, FontFamily::Sans, c.axes, c.size, c.x, c.y, c.wrap, c.fixed, {0, 0, 0, 1});
    ASSERT_TRUE(s.text);
    EXPECT_EQ(s.text->content, c.text);
    const TextLayoutMetrics laid = layouter.layout_text_box(*s.text, true);
    EXPECT_TRUE(text_box_drawable(*s.text, laid))
        << "extent " << text_box_extent(*s.text, laid).x << " x " << text_box_extent(*s.text, laid).y;
    EXPECT_TRUE(std::isfinite(s.text->size) && s.text->size >= kMinImportFontSize) << s.text->size;
    EXPECT_TRUE(std::isfinite(s.text->wrap_width)) << s.text->wrap_width;
    ASSERT_EQ(s.samples.size(), 4u);
    for (const SampleData& d : s.samples) EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << d.x << " " << d.y;
  }
}

// A display formula is as wide as itself: the box is the formula and an em, not the centring
// the unbounded width of the first measuring gave it.
TEST(ImportTextBuilder, ADisplayFormulaIsMeasuredWithoutItsCentring) {
  const BuiltinTextLayouter layouter;
  const float formula = layout_formula("x^2+y^2", true, FontFamily::Sans, 40.0f).width;
  const StrokeData s =
      build_import_text_stroke(layouter, 1, "$$x^2+y^2$$", FontFamily::Sans, {1, 0, 0, 1}, 40, 0, 0, 0, false, {0, 0, 0, 1});
  ASSERT_TRUE(s.text);
  EXPECT_NEAR(s.text->wrap_width, formula + 40.0f, 1e-3f);
  EXPECT_NEAR(s.samples[1].x - s.samples[0].x, formula + 40.0f, 1e-3f);
}

}  // namespace
}  // namespace tavrin
