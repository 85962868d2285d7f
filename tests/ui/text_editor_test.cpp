#include "ui/text_editor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/builtin_faces.h"
#include "text/text_layout.h"

namespace tavrin::ui {
namespace {

// q: the editor's font height in whole pixels over its exact height.
float pixel_rounding(float font_px, float ppp = 1.0f) {
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  const float h = ppp * font_px * static_cast<float>(face.ascender - face.descender) / face.units_per_em;
  return std::fmax(std::round(h), 1.0f) / h;
}

TextEditorPlace place_of(const std::string& content, float size = 10.0f, float wrap = 300.0f, float scale = 1.0f,
                         Vec2 u = {1, 0}, Vec2 v = {0, 1}) {
  const TextEdit edit{TextBox{content, size, FontFamily::Sans, wrap}, Rgba{0, 0, 0, 1}, false};
  return text_editor_place(edit, Vec2{100, 50}, u, v, ViewTransform{5, 7, scale}, 1.0f, 0, false);
}

TEST(TextEditorPlace, SizeFollowsTheBoxAndTheView) {
  const TextEditorPlace empty = place_of("");
  EXPECT_FLOAT_EQ(empty.font_px, 10.0f);
  EXPECT_FLOAT_EQ(empty.width, 30.0f * pixel_rounding(10.0f));  // three em at least
  EXPECT_FLOAT_EQ(empty.top_left.x, 105.0f);
  EXPECT_FLOAT_EQ(empty.top_left.y, 57.0f);

  // One em wider than the widest line, at most the wrap width.
  const std::string line = "a fairly long line of text";
  const float widest = widest_line(layout_text_box(TextBox{line, 10.0f, FontFamily::Sans, 300.0f}, false));
  ASSERT_GT(widest, 20.0f);
  EXPECT_FLOAT_EQ(place_of(line).width, (widest + 10.0f) * pixel_rounding(10.0f));
  EXPECT_FLOAT_EQ(place_of(std::string(200, 'w')).width, 300.0f * pixel_rounding(10.0f));

  // The font follows the y axis and the zoom, held to 2 .. 400 px.
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 2.0f, {1, 0}, {0, 1.5f}).font_px, 30.0f);
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 0.01f).font_px, 2.0f);
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 100.0f).font_px, 400.0f);
}

TEST(TextEditorPlace, DarkPaperLiftsDarkText) {
  const struct {
    Rgba colour;
    uint8_t paper;
    bool adapt;
    Rgba8 shown;
  } cases[] = {
      {{0, 0, 0, 1}, 4, true, {255, 255, 255, 255}},
      {{0, 0, 0, 1}, 3, true, {255, 255, 255, 255}},
      {{1, 0, 0, 1}, 4, true, {255, 0, 0, 255}},
      {{0, 0, 0, 1}, 4, false, {0, 0, 0, 255}},
      {{0, 0, 0, 1}, 0, true, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    const TextEdit edit{TextBox{"", 10.0f, FontFamily::Sans, 300.0f}, c.colour, false};
    EXPECT_EQ(text_editor_place(edit, {}, {1, 0}, {0, 1}, ViewTransform{}, 1.0f, c.paper, c.adapt).colour, c.shown)
        << int(c.paper) << c.adapt;
  }
}

}  // namespace
}  // namespace tavrin::ui
