// Reading synthetic handwriting: symbols drawn from the templates with jitter, and the
// geometric rules of the point-cloud matcher.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "math/format.h"
#include "math/ink_recognize.h"
#include "math/ink_templates.h"
#include "support/math_handwriting.h"

namespace tavrin {
namespace {

using test::MathHand;

// Built on the first call and then shared by the tests, since the set is only read.
const MathTemplateSet& templates() {
  static const MathTemplateSet set = prepare_math_templates();
  return set;
}

std::string read(const std::vector<InkStroke>& strokes) {
  const auto r = recognize_math(templates(), strokes);
  return r ? r->text : std::string("<none>");
}

TEST(MathTemplates, TableAndPreparedSet) {
  const auto table = builtin_math_templates();
  ASSERT_EQ(table.size(), 41u);
  EXPECT_EQ(table[8].strokes[0].size(), 51u);   // arc, point, arc
  EXPECT_EQ(table[36].strokes[0].size(), 54u);
  // 82 is twice the 41 table entries checked above.
  EXPECT_EQ(templates().clouds.size(), 82u);
}

// Every template character, each of its variants, in several seeded hands. The second "x",
// two arcs whose ends only meet, is written as two symbols by the grouping rule, so it is left out.
TEST(RecognizeMath, EveryTemplateGlyphIsRead) {
  int seen[128] = {};
  for (const MathTemplate& t : builtin_math_templates()) {
    // Takes the count before raising it: the first entry of a character is variant 0, the second
    // variant 1. The character indexes `seen` directly, so template characters must stay below
    // 128.
    const int variant = seen[t.ch]++;
    if (t.ch == 'x' && variant == 1) continue;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      // Gives each variant its own jitter: seed 1 makes 31 for variant 0 and 32 for variant 1, and
      // seed 2 starts at 62, so the numbers do not collide while a character has fewer than 31
      // variants.
      MathHand hand(100, 100, 60, seed * 31 + variant);
      hand.glyph(t.ch, variant);
      const std::string want(1, static_cast<char>(t.ch));
      EXPECT_EQ(read(hand.strokes), want) << want << " variant " << variant << " seed " << seed;
    }
  }
}

TEST(RecognizeMath, LinesOfArithmetic) {
  struct Case { const char* name; std::function<void(MathHand&)> write; const char* text; };
  // Structure comes back as brackets: a fraction as ((3)/(4)), a raised 4 as ^(4). The product's
  // literal is split after \xB7 because the digit 7 behind it would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"sum", [](MathHand& m) { m.text("12+3="); }, "12+3="},
      {"minus", [](MathHand& m) { m.text("9-4="); }, "9-4="},
      {"product", [](MathHand& m) { m.text("6*7="); }, "6\xC2\xB7" "7="},
      {"quotient", [](MathHand& m) { m.text("8:2="); }, "8:2="},
      {"decimal comma", [](MathHand& m) { m.text("12,5+1="); }, "12,5+1="},
      {"brackets", [](MathHand& m) { m.text("(1+2)="); }, "(1+2)="},
      {"letters", [](MathHand& m) { m.text("2x+a="); }, "2x+a="},
      {"fraction", [](MathHand& m) { m.fraction('3', '4'); m.text("+1="); }, "((3)/(4))+1="},
      {"radical", [](MathHand& m) { m.radical(1.3f); m.glyph('9'); m.text(" ="); }, "\xE2\x88\x9A(9)="},
      {"superscript", [](MathHand& m) { m.glyph('2'); m.glyph('4', 0, 0.5f, 0.55f); m.text("="); }, "2^(4)="},
  };
  for (const Case& c : cases) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      // Strokes collect in the hand, so each seed starts with a fresh one.
      MathHand hand(100, 200, 60, seed);
      c.write(hand);
      EXPECT_EQ(read(hand.strokes), c.text) << c.name << " seed " << seed;
    }
  }
}

TEST(RecognizeMath, DecimalCommaGivesItsResultAtTheEquals) {
  MathHand hand(100, 200, 60, 7);
  hand.text("12,5+1=");
  const auto r = recognize_math(templates(), hand.strokes);
  ASSERT_TRUE(r);
  ASSERT_FALSE(r->symbols.empty());
  const MathSymbol& eq = r->symbols.back();
  EXPECT_EQ(eq.ch, U'=');
  // A symbol names its strokes by their index in the input. The two bars of the equals sign were
  // written last, so they are the last two indices.
  EXPECT_EQ(eq.strokes, (std::vector<size_t>{hand.strokes.size() - 2, hand.strokes.size() - 1}));
  std::string calc = r->text;
  // The sign takes one byte in the text, so one pop_back leaves "12,5+1", which is then evaluated.
  calc.pop_back();
  EXPECT_EQ(evaluate_expression(calc, true).value_or("<none>"), "13,5");
}

TEST(RecognizeMath, DegenerateInput) {
  EXPECT_FALSE(recognize_math(templates(), {}));
  // One stroke without points makes the whole input unreadable, although the other stroke has two.
  EXPECT_FALSE(recognize_math(templates(), {{{1, 1}, {5, 5}}, {}}));
  const auto dot = recognize_math(templates(), {{{3, 3}}});
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->text, "\xC2\xB7");
  // The symbol holds a bullet while the text holds a middle dot, so the two must not be compared
  // directly.
  EXPECT_EQ(dot->symbols[0].ch, U'\u2022');
  EXPECT_EQ(read({{{0, 0}, {50, 0}}}), "-");
  // Without any templates there is still a result, with "?" for the symbol.
  EXPECT_EQ(recognize_math(MathTemplateSet{}, {{{0, 0}, {0, 10}, {5, 20}}})->text, "?");
  // More than 32 strokes crossing one another form one group with no cloud.
  std::vector<InkStroke> scribble;
  for (int i = 0; i < 40; ++i) scribble.push_back({{0.0f + i, 0}, {20.0f + i, 50}});
  EXPECT_EQ(read(scribble), "?");
}

TEST(CloudFeatures, SharesAndAngles) {
  EXPECT_FALSE(cloud_features({}));
  // 33 strokes are one more than the 32 points of a cloud.
  EXPECT_FALSE(cloud_features(std::vector<InkStroke>(33, InkStroke{{1, 1}})));
  const auto single = cloud_features({{{5, 5}}});
  ASSERT_TRUE(single);
  for (const CloudPoint& p : *single) EXPECT_EQ(p.x + p.y + p.angle, 0.0f);
  // Lengths 30 and 10: 24 and 8 points.
  const auto two = cloud_features({{{0, 0}, {30, 0}}, {{0, 10}, {10, 10}}});
  ASSERT_TRUE(two);
  // Points are shared out by length: 32 x 30 / 40 = 24, so index 23 is the last point of the first
  // stroke and index 24 the first of the second.
  EXPECT_FLOAT_EQ((*two)[23].y, (*two)[0].y);
  EXPECT_NE((*two)[24].y, (*two)[0].y);
  const auto corner = cloud_features(std::vector<InkStroke>{{{0, 0}, {1, 0}}, {{5, 5}}, {{0, 0}, {1, 0}, {1, 1}}});
  ASSERT_TRUE(corner);
  const CloudFeatures& c = *corner;
  EXPECT_EQ(c[0].angle, 0.0f);
  EXPECT_EQ(c[31].angle, 0.0f);
  EXPECT_EQ(cloud_distance(c.data(), 32, c.data(), 32, 1e9f), 0.0f);
  // The last argument is a bound the distance has to stay below. Even a distance of 0 does not get
  // under a bound of 0, so the result is infinity.
  EXPECT_TRUE(std::isinf(cloud_distance(c.data(), 32, c.data(), 32, 0.0f)));
}

TEST(StrokeGeometry, RadicalsDistancesAndBars) {
  const InkStroke radical{{0, 60}, {10, 55}, {25, 100}, {40, 0}, {100, 0}};
  // y grows downwards: the stroke dips to its lowest point at (25, 100), climbs to (40, 0) and
  // runs right. The result is the x at which that top bar begins.
  EXPECT_FLOAT_EQ(detect_radical(radical).value_or(-1), 40.0f);
  EXPECT_FALSE(detect_radical({{0, 60}, {10, 55}, {25, 100}, {40, 0}, {100, 0}, {110, 5}, {104, 0}}).has_value());
  // With 50 in place of 100 the third point no longer lies below the start at y = 60, so the dip
  // is missing.
  EXPECT_FALSE(detect_radical({{0, 60}, {10, 55}, {25, 50}, {40, 0}, {100, 0}}).has_value());
  EXPECT_FALSE(detect_radical({{0, 0}, {50, 0}}).has_value());
  EXPECT_FALSE(detect_radical({{0, 0}, {0, 50}}).has_value());
  // The diagonals cross at (5, 5) while their end points are 10 apart, so the segments are
  // measured and not just the points.
  EXPECT_FLOAT_EQ(min_stroke_set_distance({{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}), 0.0f);
  EXPECT_FLOAT_EQ(min_stroke_set_distance({{5, 3}}, {{0, 0}, {10, 0}}), 3.0f);
  const std::vector<StrokeBox> boxes{{0, 0, 10, 20, true}, {0, 0, 10, 45, false}};
  EXPECT_FALSE(bar_over(boxes, 1, 0, 40, 10, 60, 20));   // a bar never rests
  EXPECT_FALSE(bar_over(boxes, 2, 0, 50, 10, 60, 20));   // bottom exactly at mid - 0.5 h
  EXPECT_TRUE(bar_over(boxes, 2, 0, 43, 10, 43, 20));    // bottom exactly at mid + 0.1 h
}

}  // namespace
}  // namespace tavrin
