// Text boxes on a real canvas: a box with a paragraph, a fraction and a square root is drawn
// where its layout puts each glyph and rule, in its colour, and stays crisp when zoomed in (its
// texture is made for the zoom, not stretched).
#include <gtest/gtest.h>

#include <cmath>

#include "editing/text_boxes.h"
#include "gpu/canvas_fixture.h"
#include "gpu/frame_textures.h"
#include "media/builtin_faces.h"
#include "media/system_faces.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin::gpu::testing {
namespace {

struct Rect {
  float x0, y0, x1, y1;
};

// Blue enough to be the text, and not paper.
bool inked(const std::array<int, 4>& p) { return p[2] > 150 && p[0] < 150 && p[1] < 150; }

class TextBoxOnCanvas : public CanvasTest {
 protected:
  static constexpr Vec2 kOrigin{10.0f, 8.0f};
  TextBox box{"Ab $\\frac{1}{2}$ and $\\sqrt{x}$", 16.0f, FontFamily::Sans, 200.0f};
  BuiltinTextLayouter layouter;
  test::TempDir notebook;

  void show_box(float zoom) {
    resize(256 * static_cast<uint32_t>(zoom), 64 * static_cast<uint32_t>(zoom));
    canvas->text_layouter = &layouter;
    OpenTextBox open;
    open.text = box;
    open.origin = kOrigin;
    open.color = {0.0f, 0.0f, 1.0f, 1.0f};
    std::optional<Stroke> s = measure_text_box(open, 1, layouter);
    ASSERT_TRUE(s);
    std::vector<Stroke> strokes;
    strokes.push_back(std::move(*s));
    Page page = make_page(1, kA4PageSize, Background::Blank, std::move(strokes));
    canvas->sync_renderer_page(page);
    look_at(zoom, {0, 0});
    FrameTextureInputs in;
    in.notebook_dir = notebook.path();
    update_frame_textures(*canvas, in);
  }

  // The ink boxes of the layout's glyphs and rules, in window pixels at the zoom.
  std::vector<Rect> ink_boxes(float zoom) const {
    std::vector<Rect> out;
    const TextLayout l = layout_text_box(box, true);
    for (const LayoutLine& line : l.lines) {
      for (const PlacedGlyph& g : line.glyphs) {
        const ParsedFace& face = face_of_key(g.family);
        const GlyphBounds b = face.bounds(g.glyph);
        if (!b.has_outline) continue;
        const float s = g.size / static_cast<float>(face.units_per_em);
        const float base = line.baseline + g.y;
        out.push_back(Rect{(kOrigin.x + g.x + b.x_min * s) * zoom, (kOrigin.y + base - b.y_max * s * g.y_scale) * zoom,
                           (kOrigin.x + g.x + b.x_max * s) * zoom, (kOrigin.y + base - b.y_min * s * g.y_scale) * zoom});
      }
      for (const RuleRect& r : line.rules) {
        const float top = line.baseline + r.y;
        out.push_back(Rect{(kOrigin.x + r.x) * zoom, (kOrigin.y + top) * zoom, (kOrigin.x + r.x + r.width) * zoom,
                           (kOrigin.y + top + r.height) * zoom});
      }
    }
    return out;
  }

  // Whether the window shows ink within each box of some size.
  static void expect_ink_in_every_box(const Image& img, const std::vector<Rect>& boxes) {
    for (const Rect& r : boxes) {
      if (r.x1 - r.x0 < 2.0f || r.y1 - r.y0 < 1.0f) continue;
      bool found = false;
      for (int y = static_cast<int>(r.y0); y <= static_cast<int>(r.y1) && !found; ++y) {
        for (int x = static_cast<int>(r.x0); x <= static_cast<int>(r.x1) && !found; ++x) {
          found = x >= 0 && y >= 0 && x < static_cast<int>(img.width) && y < static_cast<int>(img.height) &&
                  inked(img.at(x, y));
        }
      }
      EXPECT_TRUE(found) << "no ink in " << r.x0 << "," << r.y0 << " .. " << r.x1 << "," << r.y1;
    }
  }

  std::vector<RuleRect> rules_in_window(float zoom) const {
    std::vector<RuleRect> out;
    for (const LayoutLine& line : layout_text_box(box, true).lines) {
      for (const RuleRect& r : line.rules) {
        out.push_back(RuleRect{(kOrigin.x + r.x) * zoom, (kOrigin.y + line.baseline + r.y) * zoom, r.width * zoom,
                               r.height * zoom});
      }
    }
    return out;
  }
};

TEST_P(TextBoxOnCanvas, DrawnWhereItsLayoutSaysInItsColourAndCrisp) {
  for (const float zoom : {1.0f, 4.0f}) {
    SCOPED_TRACE(zoom);
    show_box(zoom);
    const Image img = frame();
    const std::vector<Rect> boxes = ink_boxes(zoom);
    ASSERT_GE(boxes.size(), 10u);  // prose glyphs, the fraction's digits and bar, the root sign and bar

    // Every inked pixel lies on (or within a pixel and a half of) a glyph or rule of the layout.
    const float slack = 1.5f;
    int inked_pixels = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
      for (uint32_t x = 0; x < img.width; ++x) {
        if (!inked(img.at(x, y))) continue;
        ++inked_pixels;
        const float cx = x + 0.5f, cy = y + 0.5f;
        bool inside = false;
        for (const Rect& r : boxes) {
          inside = inside || (cx >= r.x0 - slack && cx <= r.x1 + slack && cy >= r.y0 - slack && cy <= r.y1 + slack);
        }
        ASSERT_TRUE(inside) << "ink at " << x << "," << y;
      }
    }
    // Every glyph or rule of some size shows ink inside its box.
    expect_ink_in_every_box(img, boxes);
    EXPECT_GT(inked_pixels, 20 * zoom * zoom);

    // The fraction bar and the radical's bar: solid text colour in their middle, and at zoom 4 a
    // sharp edge (at most two pixels between paper and ink on each side).
    const std::vector<RuleRect> rules = rules_in_window(zoom);
    ASSERT_EQ(rules.size(), 2u);
    for (const RuleRect& r : rules) {
      const auto cx = static_cast<uint32_t>(r.x + r.width / 2);
      const auto cy = static_cast<uint32_t>(r.y + r.height / 2);
      const std::array<int, 4> mid = img.at(cx, cy);
      EXPECT_TRUE(inked(mid)) << mid[0] << "," << mid[1] << "," << mid[2];
      if (zoom == 4.0f) {
        EXPECT_LE(mid[0], 8);
        EXPECT_LE(mid[1], 8);
        EXPECT_GE(mid[2], 247);
        int soft = 0;
        for (int y = static_cast<int>(r.y) - 4; y <= static_cast<int>(r.y + r.height) + 4; ++y) {
          const int red = img.at(cx, static_cast<uint32_t>(y))[0];
          soft += red > 30 && red < 225;
        }
        EXPECT_LE(soft, 4);
      }
    }
  }
}

// Chinese, Japanese and Korean come from the system face that has them, Greek from the
// built-in face, and a character no face has (U+0378) shows the missing-glyph box.
TEST_P(TextBoxOnCanvas, EveryScriptIsDrawnAndAMissingCharacterIsItsBox) {
  box = TextBox{"测试 テスト 한국어 Ελληνικά \u0378", 16.0f, FontFamily::Sans, 400.0f};
  show_box(1.0f);
  const Image img = frame();
  const std::vector<Rect> boxes = ink_boxes(1.0f);
  const TextLayout l = layout_text_box(box, true);
  ASSERT_EQ(l.lines.size(), 1u);
  ASSERT_EQ(l.lines[0].glyphs.size(), 21u);
  EXPECT_GE(l.lines[0].glyphs[0].family, kFirstSystemFace);
  EXPECT_EQ(l.lines[0].glyphs.back().glyph, 0) << "the box";
  ASSERT_EQ(boxes.size(), 17u) << "every character but the spaces has an outline";
  expect_ink_in_every_box(img, boxes);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, TextBoxOnCanvas, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
