#include "text/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

#include "base/text.h"
#include "media/builtin_faces.h"
#include "media/system_faces.h"
#include "model/text_layout.h"
#include "text/math_layout.h"

namespace tavrin {
namespace {

using Kind = TextSegment::Kind;
constexpr const char* kObj = "\xEF\xBF\xBC";  // U+FFFC

TextBox sans(std::string content, float wrap = 1000.0f, float size = 10.0f) {
  return TextBox{std::move(content), size, FontFamily::Sans, wrap};
}

std::vector<std::string> line_texts(const TextLayout& l) {
  std::vector<std::string> out;
  for (const LayoutLine& line : l.lines) out.push_back(line.text);
  return out;
}

TEST(TextSegments, ScannerRules) {
  const struct {
    const char* content;
    std::vector<TextSegment> segments;
  } cases[] = {
      {"$x$", {{Kind::Inline, "x"}}},
      {"$ x$", {{Kind::Text, "$ x$"}}},
      {"$x $", {{Kind::Text, "$x $"}}},
      {"costs $5 and $10", {{Kind::Text, "costs $5 and $10"}}},
      {"$a$5", {{Kind::Text, "$a$5"}}},
      {"$a$ 5", {{Kind::Inline, "a"}, {Kind::Text, " 5"}}},
      {"\\$", {{Kind::Text, "$"}}},
      {"\\$x\\$", {{Kind::Text, "$x$"}}},
      {"$\\$x$", {{Kind::Inline, "\\$x"}}},
      {"\\\\[x\\]", {{Kind::Text, "\\"}, {Kind::Display, "x"}}},
      {"$$ $$", {{Kind::Text, "$$ $$"}}},
      {"$$$$", {{Kind::Text, "$$$$"}}},
      {"$$x$$", {{Kind::Display, "x"}}},
      {"\\[\\]", {{Kind::Display, ""}}},
      {"\\(a\\) b", {{Kind::Inline, "a"}, {Kind::Text, " b"}}},
      {"\\[x", {{Kind::Text, "\\[x"}}},
      {"$a\nb$", {{Kind::Text, "$a\nb$"}}},
      {"a $$x$$ b", {{Kind::Text, "a "}, {Kind::Display, "x"}, {Kind::Text, " b"}}},
      {"$$x$$$y$", {{Kind::Display, "x"}, {Kind::Inline, "y"}}},
      {"\\begin{equation}x\\end{equation}", {{Kind::Display, "\\begin{equation}x\\end{equation}"}}},
      {"\\begin{align*}x\\end{align*}", {{Kind::Display, "\\begin{align*}x\\end{align*}"}}},
      {"\\begin{foo}x\\end{foo}", {{Kind::Text, "\\begin{foo}x\\end{foo}"}}},
      {"\\begin{equation}x", {{Kind::Text, "\\begin{equation}x"}}},
      {"$", {{Kind::Text, "$"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_text_segments(c.content), c.segments) << c.content;
}

TEST(TextLayout, SourceLines) {
  const std::string o = kObj;
  const struct {
    const char* content;
    bool latex;
    std::vector<std::string> lines;
  } cases[] = {
      {"", true, {""}},
      {"", false, {""}},
      {"a\n", true, {"a", ""}},
      {"$x$", true, {o}},
      {"$x$", false, {"$x$"}},
      {"a $$x$$ b", true, {"a ", o, " b"}},
      {"a\n$$x$$\nb", true, {"a", o, "b"}},
      {"a\n\n$$x$$", true, {"a", "", o}},
      {"$$x$$$y$", true, {o, o}},
      {"a\tb", true, {"a    b"}},
      // a character the face lacks is drawn from a system face, or as the face's box: never nothing
      {"x\xF0\x9F\xA6\x84y", true, {"x\xF0\x9F\xA6\x84y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_texts(layout_text_box(sans(c.content), c.latex)), c.lines) << c.content;
  }
}

TEST(TextLayout, EmptyBoxIsOneFullLine) {
  for (bool latex : {true, false}) {
    const TextLayout l = layout_text_box(sans(""), latex);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].width, 0.0f);
    EXPECT_EQ(l.lines[0].y, 0.0f);
    EXPECT_FLOAT_EQ(l.lines[0].baseline, l.ascent);
    EXPECT_FLOAT_EQ(l.lines[0].height, l.line_height);
    EXPECT_GT(l.line_height, l.ascent);
  }
}

TEST(TextLayout, WrappingRules) {
  const float full = layout_text_box(sans("hello world"), false).lines[0].width;
  const float hello = layout_text_box(sans("hello"), false).lines[0].width;
  // The space at the break is in neither line.
  EXPECT_EQ(line_texts(layout_text_box(sans("hello world", full - 0.01f), false)),
            (std::vector<std::string>{"hello", "world"}));
  // A word wider than the wrap width breaks between characters, at least one per line.
  const TextLayout tight = layout_text_box(sans("WWWWWW", 0.0f), false);
  EXPECT_EQ(tight.lines.size(), 6u);
  // A wrap width below the size acts as the size.
  EXPECT_EQ(line_texts(layout_text_box(sans("WWWWWW", -5.0f), false)), line_texts(tight));
  // Trailing spaces do not count, leading ones do.
  EXPECT_FLOAT_EQ(layout_text_box(sans("hello   "), false).lines[0].width, hello);
  EXPECT_GT(layout_text_box(sans("  hello"), false).lines[0].width, hello);
  // Lines stack: each starts where the one above ends.
  const TextLayout two = layout_text_box(sans("hello hello", hello + 1.0f), false);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_FLOAT_EQ(two.lines[1].y, two.lines[0].y + two.lines[0].height);
}

TEST(TextLayout, KerningGoesIntoTheAdvance) {
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  const uint16_t a = face.glyph_index('A'), v = face.glyph_index('V');
  const int kern = face.kerning(a, v);
  const TextLayout l = layout_text_box(sans("AV"), false);
  ASSERT_EQ(l.lines[0].glyphs.size(), 2u);
  const float scale = 10.0f / static_cast<float>(face.units_per_em);
  EXPECT_FLOAT_EQ(l.lines[0].glyphs[1].x, (face.advance(a) + kern) * scale);
}

TEST(TextLayout, DisplayFormulaIsCentredAndNeverWrapped) {
  const TextLayout l = layout_text_box(sans("$$x$$", 300.0f), true);
  const MathBox f = layout_formula("x", true, FontFamily::Sans, 10.0f);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_FLOAT_EQ(l.lines[0].glyphs[0].x, (300.0f - f.width) / 2);
  EXPECT_FLOAT_EQ(l.lines[0].width, (300.0f - f.width) / 2 + f.width);
  EXPECT_FLOAT_EQ(l.lines[0].indent, (300.0f - f.width) / 2);
  // On an unbounded width the centring is nearly all of a display line's width; what the lines
  // need without wrapping is the prose's width or the formula's own.
  const BuiltinTextLayouter layouter;
  const TextBox unbounded = sans("a\n$$x$$\n\\[{.\n}\\]", 8.5070587e37f);
  const TextLayoutMetrics m = layouter.layout_text_box(unbounded, true);
  ASSERT_EQ(m.lines.size(), 3u);
  EXPECT_EQ(m.lines[0].indent, 0.0f) << "prose is not centred";
  EXPECT_GT(m.lines[1].width, 1e37f);
  const float a = layout_text_box(sans("a"), true).lines[0].width;
  const float brace = layout_formula("{.\n}", true, FontFamily::Sans, 10.0f).width;
  EXPECT_FLOAT_EQ(unwrapped_width(layouter, unbounded, true), std::max({a, f.width, brace}));
  const TextBox prose = sans("abcdefgh\n$$x$$", 8.5070587e37f);
  EXPECT_FLOAT_EQ(unwrapped_width(layouter, prose, true), layout_text_box(sans("abcdefgh"), true).lines[0].width);
  // Wider than the box: it starts at the left edge.
  const TextLayout wide = layout_text_box(sans("$$xxxxxxxxxxxxxxxxxxxxxxxx$$", 20.0f), true);
  ASSERT_EQ(wide.lines.size(), 1u);
  EXPECT_FLOAT_EQ(wide.lines[0].glyphs[0].x, 0.0f);
}

TEST(TextLayout, TallInlineFormulaPushesTheLineApart) {
  const float h = layout_text_box(sans("ab"), true).line_height;
  EXPECT_FLOAT_EQ(layout_text_box(sans("a $x$ b"), true).lines[0].height, h);
  const TextLayout tall = layout_text_box(sans("a $\\frac{\\frac{1}{2}}{\\frac{3}{4}}$ b"), true);
  const MathBox f = layout_formula("\\frac{\\frac{1}{2}}{\\frac{3}{4}}", false, FontFamily::Sans, 10.0f);
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  const float lent = std::min(1.0f, face.line_gap * 10.0f / face.units_per_em);
  EXPECT_FLOAT_EQ(tall.lines[0].baseline - tall.lines[0].y, std::max(tall.ascent, f.ascent - lent));
  EXPECT_GT(tall.lines[0].height, h);
}

TEST(TextLayout, FormulasStayInsideTheBoxTheyMeasure) {
  for (const char* content : {"$\\frac{1}{2}$", "a $\\sqrt{x}$ b", "$x_1^2$", "$$\\sum_{i=1}^n i$$"}) {
    const TextLayout l = layout_text_box(sans(content), true);
    const float bottom = l.lines.back().y + l.lines.back().height;
    for (const LayoutLine& line : l.lines) {
      for (const PlacedGlyph& g : line.glyphs) {
        const ParsedFace& face = ensure_builtin_face(g.family == 1 ? FontFamily::Mono : FontFamily::Sans);
        const GlyphBounds b = face.bounds(g.glyph);
        const float s = g.size * g.y_scale / static_cast<float>(face.units_per_em);
        EXPECT_GE(line.baseline + g.y - b.y_max * s, -1e-3f) << content;
        EXPECT_LE(line.baseline + g.y - b.y_min * s, bottom + 1e-3f) << content;
      }
    }
  }
}

TEST(TextLayout, DeepAndUnclosedInputStaysCheapAndPlain) {
  // 100 000 nested braces inside a formula: shown as its characters, nothing overflows.
  const std::string deep = "$" + std::string(100000, '{') + "x" + std::string(100000, '}') + "$";
  const TextLayout l = layout_text_box(sans(deep, 1.0e9f), true);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].glyphs.size(), 200001u);

  // A megabyte without closers: every scan looks at each byte a bounded number of times.
  for (const std::string unit : {"$a ", "\\begin{", "\\[", "\\(", "$$a ", "\\begin{equation}", "{$x"}) {
    std::string content;
    while (content.size() < (1u << 20)) content += unit;
    uint64_t steps = 0;
    scan_text_segments(content, &steps);
    EXPECT_LT(steps, 4 * content.size()) << unit;
  }
}

// Glyphs of a formula in a box with their face's metrics, for the relations below.
MathBox formula(const char* src, bool display = false) { return layout_formula(src, display, FontFamily::Sans, 10.0f); }
float glyph_width(char32_t ch, float size) { return math_glyph_metrics(0, 1, ch).advance * size; }

TEST(MathLayout, ClassSpacing) {
  const float plus = glyph_width('+', 10.0f), a = glyph_width('a', 10.0f), b = glyph_width('b', 10.0f);
  const float eq = glyph_width('=', 10.0f), minus = glyph_width(0x2212, 10.0f);
  const float x = glyph_width('x', 10.0f);
  const struct {
    const char* src;
    float width;
  } cases[] = {
      {"", 0.0f},
      {"{}", 0.0f},
      {"a+b", a + plus + b + 2 * 10.0f * 2 / 9},
      {"+b", plus + b},
      {"a+", a + plus},
      {"a=-b", a + eq + minus + b + 2 * 10.0f * 5 / 18},
      {"\\sin x", formula("\\text{sin}").width + 10.0f / 6 + x},
      {"x^{a+b}", formula("x^2").width - glyph_width('2', 7.2f) + glyph_width('a', 7.2f) + glyph_width('+', 7.2f) +
                      glyph_width('b', 7.2f)},
  };
  for (const auto& c : cases) EXPECT_NEAR(formula(c.src).width, c.width, 1e-4f) << c.src;
}

TEST(MathLayout, LimitsAboveInDisplayBesideInline) {
  const MathBox display = formula("\\sum_{i=1}^n", true);
  const MathBox inline_ = formula("\\sum_{i=1}^n", false);
  // Display: the sum sign at 1.6 s, limits centred above and below, so the box is as wide as
  // the widest of the three; inline: 1.15 s with the scripts to its right.
  ASSERT_FALSE(display.glyphs.empty());
  EXPECT_FLOAT_EQ(display.glyphs[0].size, 16.0f);
  EXPECT_FLOAT_EQ(inline_.glyphs[0].size, 11.5f);
  const float sum_display = glyph_width(0x2211, 16.0f);
  // Script style puts no space around the relation.
  const float limit = glyph_width('i', 7.2f) + glyph_width('=', 7.2f) + glyph_width('1', 7.2f);
  EXPECT_NEAR(display.width, std::max(sum_display, limit), 1e-4f);
  EXPECT_GT(inline_.width, glyph_width(0x2211, 11.5f) + glyph_width('n', 7.2f));
  // Integrals keep their scripts beside, stretched to 2.2 s in display style.
  const MathBox integral = formula("\\int_0^1", true);
  EXPECT_GT(integral.width, glyph_width(0x222B, 11.0f) + 1.0f + glyph_width('0', 7.2f) - 0.01f);
  EXPECT_GE(integral.glyphs[0].y_scale, 1.0f);
  EXPECT_NEAR((integral.ascent + integral.descent), 22.0f, 2.0f);
}

TEST(MathLayout, ScriptsKeepTheirDistances) {
  const MathBox sq = formula("x^2");
  ASSERT_EQ(sq.glyphs.size(), 2u);
  EXPECT_LE(sq.glyphs[1].y, -3.8f + 1e-4f);  // raised by at least 0.38 s
  EXPECT_FLOAT_EQ(sq.glyphs[1].size, 7.2f);
  const MathBox both = formula("x_1^2");
  const GlyphMetrics two = math_glyph_metrics(0, 1, '2'), one = math_glyph_metrics(0, 1, '1');
  const float sup_bottom = both.glyphs[1].y - two.y_min * 7.2f;  // y down
  const float sub_top = both.glyphs[2].y - one.y_max * 7.2f;
  EXPECT_GE(sub_top - sup_bottom, 1.5f - 1e-3f);
  EXPECT_EQ(formula("x''").glyphs.size(), 3u);
}

TEST(MathLayout, FractionsRadicalsAndStyles) {
  const MathBox half = formula("\\frac{1}{2}");
  ASSERT_EQ(half.glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(half.glyphs[0].size, 7.2f);  // script scale inline
  EXPECT_FLOAT_EQ(half.glyphs[1].size, 7.2f);
  ASSERT_EQ(half.rules.size(), 1u);
  EXPECT_LT(half.glyphs[0].y, half.rules[0].y);  // numerator above the bar
  EXPECT_GT(half.glyphs[1].y, half.rules[0].y + half.rules[0].height);
  EXPECT_FLOAT_EQ(formula("\\frac{1}{2}", true).glyphs[0].size, 10.0f);
  // \dfrac inside a script still uses the full size.
  EXPECT_FLOAT_EQ(formula("x^{\\dfrac{1}{2}}").glyphs[1].size, 10.0f);
  EXPECT_FLOAT_EQ(formula("x^{\\frac{1}{2}}").glyphs[1].size, 5.6f);

  const MathBox root = formula("\\sqrt{x}");
  const GlyphMetrics sign = math_glyph_metrics(0, 1, 0x221A);
  ASSERT_EQ(root.rules.size(), 1u);
  EXPECT_GE(root.glyphs[0].y_scale, 1.0f);
  EXPECT_NEAR(root.rules[0].x, sign.x_max * 10.0f - root.rules[0].height, 1e-4f);
  const MathBox cube = formula("\\sqrt[3]{x}");
  const float index_w = glyph_width('3', 5.6f);
  EXPECT_NEAR(cube.glyphs[1].x, std::max(0.0f, index_w - 0.55f * sign.x_max * 10.0f), 1e-4f);
}

TEST(MathLayout, DelimitersGrowWithTheirContent) {
  const MathBox plain = formula("\\left( x \\right)");
  const MathBox tall = formula("\\left( \\frac{a}{b} \\right)");
  const MathBox frac = formula("\\frac{a}{b}");
  ASSERT_EQ(tall.glyphs.size(), 4u);
  EXPECT_GT(tall.glyphs[0].y_scale, plain.glyphs[0].y_scale);
  const float axis = (math_glyph_metrics(0, 1, '+').y_max + math_glyph_metrics(0, 1, '+').y_min) / 2 * 10.0f;
  const float h = 2 * std::max(frac.ascent - axis, frac.descent + axis) + 1.0f;
  EXPECT_NEAR(tall.ascent + tall.descent, h, 0.05f);
  // An absent delimiter leaves 0.12 s.
  EXPECT_NEAR(formula("\\left. x \\right|").glyphs[0].x, 1.2f, 1e-4f);
}

TEST(MathLayout, DelimitersAtTheSmallestSizesStayFinite) {
  // Below the normal floats the glyph's height times the size is 0: the stretch must not divide by it.
  for (const float size : {1.4e-45f, 5.6e-45f, 1e-40f}) {
    for (const char* source : {"\\left( \\frac{a}{b} \\right)", "\\left- x"}) {
      const MathBox b = layout_formula(source, false, FontFamily::Sans, size);
      for (const PlacedGlyph& g : b.glyphs) {
        EXPECT_TRUE(std::isfinite(g.y) && std::isfinite(g.y_scale)) << source << " at " << size;
      }
    }
  }
}

TEST(MathLayout, MatricesAndAlignments) {
  const MathBox m = formula("\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", true);
  ASSERT_EQ(m.glyphs.size(), 6u);  // two parentheses, four digits
  const PlacedGlyph& d1 = m.glyphs[1];
  const PlacedGlyph& d2 = m.glyphs[2];
  const PlacedGlyph& d3 = m.glyphs[3];
  EXPECT_FLOAT_EQ(d1.size, 10.0f);                                       // text style cells
  EXPECT_NEAR(d2.x - d1.x, glyph_width('1', 10.0f) + 9.0f, 1e-3f);       // columns 0.9 s apart
  const float row1_ascent = std::max(math_glyph_metrics(0, 1, '3').y_max, math_glyph_metrics(0, 1, '4').y_max) * 10.0f;
  EXPECT_NEAR(d3.y - d1.y, 2.5f + 2.0f + row1_ascent, 1e-3f);  // descent at least 0.25 s, gap 0.2 s
  const float axis = (math_glyph_metrics(0, 1, '+').y_max + math_glyph_metrics(0, 1, '+').y_min) / 2 * 10.0f;
  const MathBox bare = formula("\\begin{matrix}1&2\\\\3&4\\end{matrix}", true);
  EXPECT_NEAR(bare.ascent - bare.descent, 2 * axis, 1e-3f);  // centred on the axis

  // aligned: no gap before the odd column; thick spaces before each '='.
  const MathBox al = formula("\\begin{aligned}a&=b\\\\c&=d\\end{aligned}", true);
  ASSERT_EQ(al.glyphs.size(), 6u);
  EXPECT_NEAR(al.glyphs[1].x - (al.glyphs[0].x + glyph_width('a', 10.0f)), 10.0f * 5 / 18, 1e-3f);
}

TEST(MathLayout, AccentsSitOverTheirBase) {
  const MathBox hat = formula("\\hat{x}");
  const GlyphMetrics caret = math_glyph_metrics(0, 1, '^');
  ASSERT_EQ(hat.glyphs.size(), 2u);
  EXPECT_NEAR(hat.glyphs[1].x + (caret.x_min + caret.x_max) / 2 * 10.0f, glyph_width('x', 10.0f) / 2, 1e-4f);
  const MathBox over = formula("\\overline{ab}");
  ASSERT_EQ(over.rules.size(), 1u);
  EXPECT_FLOAT_EQ(over.rules[0].x, 0.2f);
  EXPECT_NEAR(over.rules[0].width, over.width - 0.4f, 1e-4f);
}

TEST(BuiltinFaces, ParsedOnceUnderManyThreadsAndOnlyWhenUsed) {
  // In a fresh process, so that no earlier test has parsed a face yet.
  EXPECT_EXIT(
      {
        std::vector<std::thread> threads;
        std::vector<float> widths(8);
        for (int i = 0; i < 8; ++i) {
          threads.emplace_back([&, i] { widths[i] = layout_text_box(sans("hello $x^2$"), true).lines[0].width; });
        }
        for (std::thread& t : threads) t.join();
        bool same = true;
        for (float w : widths) same = same && w == widths[0];
        const bool once = builtin_face_parse_count(FontFamily::Sans) == 1;
        const bool mono_untouched = builtin_face_parse_count(FontFamily::Mono) == 0;
        std::exit(same && once && mono_untouched ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(BuiltinTextLayouter, MeasuresWhatTheLayoutLaysOut) {
  const BuiltinTextLayouter layouter;
  const TextBox box = sans("one\ntwo $\\frac{1}{2}$", 300.0f);
  const TextLayout l = layout_text_box(box, true);
  const TextLayoutMetrics m = layouter.layout_text_box(box, true);
  ASSERT_EQ(m.lines.size(), l.lines.size());
  for (size_t i = 0; i < l.lines.size(); ++i) {
    EXPECT_EQ(m.lines[i].width, l.lines[i].width);
    EXPECT_EQ(m.lines[i].top, l.lines[i].y);
    EXPECT_EQ(m.lines[i].height, l.lines[i].height);
  }
  EXPECT_GT(text_box_extent(box, m).y, m.line_height);
}

// A suite of its own after the faces test: these parse the Mono face, which that test expects
// an earlier test to have left alone.
// Each character is drawn and measured by the face that has it: the box's own face, a system
// face for the scripts it lacks, else the own face's missing-glyph box; never nothing.
TEST(ScriptLayout, EveryScriptIsLaidOutInTheFaceThatDrawsIt) {
  const TextLayout l = layout_text_box(sans("测试 テスト 한국어 Ελληνικά", 10000.0f, 20.0f), true);
  ASSERT_EQ(l.lines.size(), 1u);
  const LayoutLine& line = l.lines[0];
  EXPECT_EQ(line.text, "测试 テスト 한국어 Ελληνικά");
  ASSERT_EQ(line.glyphs.size(), 19u) << "one glyph per character, spaces included";
  size_t in_system_face = 0;
  for (size_t i = 0; i < line.glyphs.size(); ++i) {
    const PlacedGlyph& g = line.glyphs[i];
    EXPECT_NE(g.glyph, 0) << i;
    if (g.family >= kFirstSystemFace) ++in_system_face;
    if (i + 1 < line.glyphs.size()) {
      // The pen moves by the advance of the glyph's own face at the box's size.
      const ParsedFace& face = face_of_key(g.family);
      const float advance = static_cast<float>(face.advance(g.glyph)) * 20.0f / static_cast<float>(face.units_per_em);
      EXPECT_NEAR(line.glyphs[i + 1].x - g.x, advance, 0.05f) << i;
    }
  }
  EXPECT_EQ(in_system_face, 8u) << "the Chinese, Japanese and Korean characters";
  for (size_t i = 11; i < line.glyphs.size(); ++i) EXPECT_EQ(line.glyphs[i].family, 0) << "Greek is the built-in face's";
  const ParsedFace& cjk = face_of_key(line.glyphs[0].family);
  EXPECT_NEAR(line.glyphs[1].x, static_cast<float>(cjk.advance(line.glyphs[0].glyph)) * 20.0f / cjk.units_per_em, 0.01f);
  EXPECT_GT(line.width, 0.0f);
}

TEST(ScriptLayout, ACharacterNoFaceHasIsTheMissingGlyphBox) {
  // U+0378 is not assigned: no installed face has it.
  const TextLayout l = layout_text_box(sans("a\u0378b"), true);
  ASSERT_EQ(l.lines[0].glyphs.size(), 3u);
  const PlacedGlyph& box = l.lines[0].glyphs[1];
  EXPECT_EQ(box.glyph, 0);
  EXPECT_EQ(box.family, 0);
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  EXPECT_TRUE(face.bounds(0).has_outline) << "the box is drawn";
  EXPECT_GT(l.lines[0].glyphs[2].x - box.x, 0.0f) << "and takes its room";
  // Mono boxes likewise, with the Mono face's box.
  const TextLayout m = layout_text_box(TextBox{"\u0378", 10.0f, FontFamily::Mono, 100.0f}, false);
  ASSERT_EQ(m.lines[0].glyphs.size(), 1u);
  EXPECT_EQ(m.lines[0].glyphs[0].family, 1);
}

// The glyph of each character of `visual` in the Sans face, left to right: Arabic letters are
// written as their presentation forms, whose glyphs are the face's joining forms.
std::vector<uint16_t> sans_glyphs(std::u32string_view visual) {
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  std::vector<uint16_t> out;
  for (char32_t ch : visual) out.push_back(face.glyph_index(ch));
  return out;
}

std::vector<uint16_t> glyph_ids(const LayoutLine& line) {
  std::vector<uint16_t> out;
  for (const PlacedGlyph& g : line.glyphs) out.push_back(g.glyph);
  return out;
}

// Mixed-direction lines: the glyphs left to right as a reader sees them, Arabic joined, brackets
// mirrored, and the line's text still in logical order.
TEST(ScriptLayout, MixedDirectionLinesInVisualOrderWithJoinedForms) {
  const struct {
    const char* content;
    std::u32string_view visual;
  } cases[] = {
      {"עברית ומספרים 123 and English", U"and English 123 םירפסמו תירבע"},
      // alef isolated, lam initial, ain medial, reh final, beh initial, yeh medial, teh marbuta final
      {"العربية مع English", U"English \uFECA\uFEE3 \uFE94\uFEF4\uFE91\uFEAE\uFECC\uFEDF\u0627"},
      {"abc שלום def", U"abc םולש def"},
      {"(שלום)", U"(םולש)"},
      {"سعر 25", U"25 \uFEAE\uFECC\uFEB3"},
      {"لا", U"\uFEFB"},  // lam with alef is one ligature
      {"Ελληνικά שלום", U"Ελληνικά םולש"},
  };
  for (const auto& c : cases) {
    const TextLayout l = layout_text_box(sans(c.content, 10000.0f, 20.0f), true);
    ASSERT_EQ(l.lines.size(), 1u) << c.content;
    const LayoutLine& line = l.lines[0];
    EXPECT_EQ(line.text, c.content);
    EXPECT_TRUE(line.visual_order) << c.content;
    EXPECT_EQ(glyph_ids(line), sans_glyphs(c.visual)) << c.content;
    for (size_t i = 0; i + 1 < line.glyphs.size(); ++i) {
      EXPECT_LT(line.glyphs[i].x, line.glyphs[i + 1].x) << c.content << " glyph " << i;
      EXPECT_EQ(line.glyphs[i].family, 0);
    }
    EXPECT_GT(line.width, 0.0f);
  }
}

// Lines are wrapped in logical order first and then each is ordered for display: the Hebrew
// words fill the first line, the number and the English words the second.
TEST(ScriptLayout, MixedDirectionTextWrapsBetweenItsWordsInReadingOrder) {
  const auto width = [](const char* s) { return widest_line(layout_text_box(sans(s, 10000.0f, 20.0f), true)); };
  const float wrap = std::fmax(width("עברית ומספרים"), width("123 and English")) + 0.5f;
  ASSERT_GT(width("עברית ומספרים 123"), wrap);
  const TextLayout l = layout_text_box(sans("עברית ומספרים 123 and English", wrap, 20.0f), true);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].text, "עברית ומספרים");
  EXPECT_EQ(l.lines[1].text, "123 and English");
  EXPECT_EQ(glyph_ids(l.lines[0]), sans_glyphs(U"םירפסמו תירבע"));
  EXPECT_EQ(glyph_ids(l.lines[1]), sans_glyphs(U"and English 123"));
  // The paragraph reads from right to left: the shorter first line moves to end where the
  // second ends, by as much as it is shorter.
  EXPECT_FLOAT_EQ(l.lines[0].width - l.lines[0].indent, width("עברית ומספרים"));
  EXPECT_FLOAT_EQ(l.lines[0].width, std::fmax(l.lines[1].width, width("עברית ומספרים")));
}

// Marks, joiners, control characters, tabs and formulas inside right-to-left paragraphs: every
// character the face has stays in the line's text, each glyph belongs to at most one cluster, and the
// formula keeps its glyphs and bar, placed where the reordered line puts it.
TEST(ScriptLayout, ShapedParagraphsKeepMarksJoinersAndFormulas) {
  const struct {
    const char* content;
    const char* text;
    bool rule;
  } cases[] = {
      {"שָלוֹם $\\frac{1}{2}$ עולם", "שָלוֹם \xEF\xBF\xBC עולם", true},
      // The carriage return is a character the face lacks: no glyph and no text.
      {"ب\u200Dب\u200Cب\r\tabc", "ب\u200Dب\u200Cب    abc", false},
      {"\u202Eabc\u202C def", "\u202Eabc\u202C def", false},
  };
  for (const auto& c : cases) {
    const TextLayout l = layout_text_box(sans(c.content, 10000.0f, 20.0f), true);
    ASSERT_EQ(l.lines.size(), 1u) << c.content;
    const LayoutLine& line = l.lines[0];
    EXPECT_EQ(line.text, c.text) << c.content;
    EXPECT_TRUE(line.visual_order);
    std::vector<int> owner(line.glyphs.size(), 0);
    for (const LayoutLine::Cluster& cl : line.clusters) {
      ASSERT_LE(cl.first + cl.count, line.glyphs.size());
      for (uint32_t g = cl.first; g < cl.first + cl.count; ++g) ++owner[g];
      EXPECT_FALSE(cl.text.empty());
    }
    for (size_t g = 0; g < owner.size(); ++g) {
      EXPECT_LE(owner[g], 1) << c.content << " glyph " << g;
      EXPECT_GE(line.glyphs[g].x, -1.0f) << c.content;
      EXPECT_LE(line.glyphs[g].x, line.width + 1.0f) << c.content;
      EXPECT_NE(line.glyphs[g].glyph, 0) << c.content << " glyph " << g;
    }
    EXPECT_EQ(!line.rules.empty(), c.rule) << c.content;
    for (const RuleRect& r : line.rules) EXPECT_LE(r.x + r.width, line.width + 0.01f);
  }
}

// What the interface hands its toolkit, which draws character after character from the left:
// the same order and joined forms, written as characters.
TEST(ScriptLayout, VisualTextForTheInterface) {
  const struct {
    const char* text;
    std::u32string_view visual;
  } cases[] = {
      {"עברית ומספרים 123 and English", U"and English 123 םירפסמו תירבע"},
      {"العربية مع English", U"English \uFECA\uFEE3 \uFE94\uFEF4\uFE91\uFEAE\uFECC\uFEDF\u0627"},
      {"(שלום)\nsalaam سلام", U"(םולש)\nsalaam \u0645\uFEFC\uFEB3"},
      {"Plain Latin, Ελληνικά\tand 测试", U"Plain Latin, Ελληνικά\tand 测试"},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (char32_t ch : c.visual) utf8_append(expected, ch);
    EXPECT_EQ(visual_text(c.text), expected) << c.text;
  }
}

// The clusters the text box editor places its caret by: left to right, each with the characters
// of the line it stands for and their direction; a ligature stands for two.
TEST(ScriptLayout, VisualClustersNameTheirCharactersAndDirection) {
  const auto starts = [](const std::vector<VisualCluster>& v) {
    std::vector<std::tuple<uint32_t, uint32_t, bool>> out;
    for (const VisualCluster& c : v) out.emplace_back(c.start, c.count, c.rtl);
    return out;
  };
  using T = std::tuple<uint32_t, uint32_t, bool>;
  EXPECT_EQ(starts(visual_clusters("ab שלום")),
            (std::vector<T>{{0, 1, false}, {1, 1, false}, {2, 1, false}, {6, 1, true}, {5, 1, true}, {4, 1, true}, {3, 1, true}}));
  EXPECT_EQ(starts(visual_clusters("\tسلا")), (std::vector<T>{{2, 2, true}, {1, 1, true}, {0, 1, true}}))
      << "a tab is one character of the line";
  EXPECT_TRUE(visual_clusters("plain").empty());
  EXPECT_TRUE(visual_clusters("שלום\nעולם").empty()) << "one line only";
}

// A paragraph that reads from right to left ends where the box's widest line of prose ends, as
// the peer draws it; a paragraph that reads from left to right stays at the left edge, and the
// box keeps its size: the lines stay inside what the widest needs, wrapped or not.
TEST(ScriptLayout, RightToLeftParagraphsEndWhereTheWidestLineEnds) {
  const auto natural = [](const char* s) { return widest_line(layout_text_box(sans(s, 10000.0f, 20.0f), true)); };
  const struct {
    const char* content;
    std::vector<bool> moved;  // per line
  } cases[] = {
      {"עברית ומספרים 123 and English\nעברית", {false, true}},
      {"Latin line long here\nעברית", {false, true}},
      {"עברית\nLatin line long here\nab", {true, false, false}},
      {"שלום\nשלום עולם רב", {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const TextLayout l = layout_text_box(sans(c.content, 10000.0f, 20.0f), true);
    ASSERT_EQ(l.lines.size(), c.moved.size());
    float widest = 0.0f;
    for (const LayoutLine& line : l.lines) widest = std::fmax(widest, line.width - line.indent);
    for (size_t i = 0; i < l.lines.size(); ++i) {
      const LayoutLine& line = l.lines[i];
      const float own = natural(line.text.c_str());
      float left = 1e9f, right = -1e9f;
      for (const PlacedGlyph& g : line.glyphs) {
        left = std::fmin(left, g.x);
        right = std::fmax(right, g.x + g.size * face_of_key(g.family).advance(g.glyph) /
                                         static_cast<float>(face_of_key(g.family).units_per_em));
      }
      if (c.moved[i]) {
        EXPECT_NEAR(line.indent, widest - own, 0.01f) << "line " << i;
        EXPECT_NEAR(line.width, widest, 0.01f) << "line " << i;
        EXPECT_NEAR(right, widest, 0.05f) << "line " << i << " does not end at the widest line's end";
      } else {
        EXPECT_EQ(line.indent, 0.0f) << "line " << i;
        EXPECT_NEAR(line.width, own, 0.01f) << "line " << i;
        EXPECT_NEAR(left, 0.0f, 0.5f) << "line " << i;
      }
    }
    // What the page model measures: the lines need what the widest needs, wrapped or not.
    const BuiltinTextLayouter layouter;
    EXPECT_NEAR(unwrapped_width(layouter, sans(c.content, 10000.0f, 20.0f), true), widest, 0.01f);
    EXPECT_NEAR(widest_line(l), widest, 0.01f);
  }
  // Wrapped, the paragraph's short last line ends where the full first one does.
  const float wrap = natural("עברית ומספרים") + 0.5f;
  const TextLayout wrapped = layout_text_box(sans("עברית ומספרים 123", wrap, 20.0f), true);
  ASSERT_EQ(wrapped.lines.size(), 2u);
  EXPECT_EQ(wrapped.lines[0].indent, 0.0f);
  EXPECT_NEAR(wrapped.lines[1].width, wrapped.lines[0].width, 0.01f);
}

// Text without right-to-left letters or a script that needs shaping keeps its glyph-by-glyph
// layout with the face's kerning.
TEST(ScriptLayout, LatinGreekCyrillicAndCjkStayUnshaped) {
  for (const char* content : {"AVATAR Wolke", "Ελληνικά", "Кириллица", "测试 テスト", "x $\\frac{a}{b}$"}) {
    const TextLayout l = layout_text_box(sans(content, 10000.0f, 20.0f), true);
    for (const LayoutLine& line : l.lines) EXPECT_FALSE(line.visual_order) << content;
  }
}

}  // namespace
}  // namespace tavrin
