/*
 * Checks how a written "=" leads to a calculated offer on the page. Detection looks at the end of
 * a page's strokes and, on finding two bars, notes their ids and sets a deadline in
 * MathAssistState. Evaluation after that deadline reads the line and stores a suggestion, which a
 * hit inside the drawn rectangle takes out again. The tests pass their own time points, so nothing
 * waits on a real clock. The last test covers the two helpers that sort strokes.
 */
#include "editing/math_assist.h"

#include <gtest/gtest.h>

#include "support/math_handwriting.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;
using Clock = std::chrono::steady_clock;

// The end lies 2 units lower than the start, so the bar is nearly but not exactly level. Two such
// bars have centres exactly as far apart as their y values.
Stroke bar(uint64_t id, float x0, float x1, float y) { return ink(id, {{x0, y}, {x1, y + 2}}); }

Page page_of(std::vector<Stroke> strokes) {
  Page p;
  p.id = 7;
  p.loaded = true;
  p.strokes = std::move(strokes);
  return p;
}

// Starts with an offer, its shown flag and an old deadline already filled in, so a test can tell a
// real reset from a field that was empty anyway.
MathAssistState armed_state() {
  MathAssistState s;
  s.enabled = true;
  s.suggestion = MathSuggestion{};
  s.shown = true;
  s.due = Clock::time_point{} + std::chrono::seconds(1);
  return s;
}

TEST(EqualsGesture, ArmsForTwoBarsAboveEachOther) {
  MathAssistState s = armed_state();
  const Clock::time_point now = Clock::time_point{} + std::chrono::seconds(10);
  // Stroke 1 is 5 wide and 30 tall and so is no bar, but it comes before the pair and does not
  // disturb it. The old deadline of 1 s gives way to 10 s plus 500 ms.
  detect_equals_gesture(s, page_of({ink(1, {{0, 0}, {5, 30}}), bar(2, 100, 200, 50), bar(3, 100, 200, 80)}), now);
  EXPECT_FALSE(s.suggestion.has_value());
  EXPECT_FALSE(s.shown);
  ASSERT_TRUE(s.due.has_value());
  EXPECT_EQ(*s.due, now + std::chrono::milliseconds(500));
  EXPECT_EQ(s.first_bar_id, 2u);
  EXPECT_EQ(s.second_bar_id, 3u);
  EXPECT_EQ(s.page_id, 7u);
}

TEST(EqualsGesture, NotDetected) {
  Stroke hl1 = bar(2, 100, 200, 50), hl2 = bar(3, 100, 200, 80);
  hl1.tool = hl2.tool = StrokeTool::Highlighter;
  Stroke pic = stroke_from_points(4, "p.png", {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}});
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
  };
  // The distances sit just past their limits: the overlap from 160 to 200 is 40 where 50 is
  // needed, 90 is less than half of 200, and centres 9 or 101 apart miss the range 10 to 100. The
  // zigzag's path is about 183 long for a width of 100.
  const Case cases[] = {
      {"one bar", {bar(2, 100, 200, 50)}},
      {"highlighter bars", {hl1, hl2}},
      {"overlap below half the shorter", {bar(2, 100, 200, 50), bar(3, 160, 260, 80)}},
      {"shorter below half the longer", {bar(2, 100, 300, 50), bar(3, 100, 190, 80)}},
      {"closer than 0.1 of the longer", {bar(2, 100, 200, 50), bar(3, 100, 200, 59)}},
      {"farther than the longer", {bar(2, 100, 200, 50), bar(3, 100, 200, 151)}},
      {"a steep stroke", {bar(2, 100, 200, 50), ink(3, {{100, 80}, {140, 100}})}},
      {"a zigzag too long for its width", {bar(2, 100, 200, 50), ink(3, {{100, 80}, {150, 90}, {110, 80}, {200, 90}})}},
      {"a later stroke cancels", {bar(2, 100, 200, 50), bar(3, 100, 200, 80), ink(4, {{0, 0}, {0, 40}})}},
  };
  for (const Case& c : cases) {
    MathAssistState s = armed_state();
    detect_equals_gesture(s, page_of(c.strokes), Clock::time_point{});
    // The state went in armed, so an empty deadline means that the old one was removed as well as
    // no new one set.
    EXPECT_FALSE(s.due.has_value()) << c.name;
    EXPECT_FALSE(s.suggestion.has_value()) << c.name;
  }
  // Boxes and highlighter strokes between the bars are skipped.
  MathAssistState s = armed_state();
  detect_equals_gesture(s, page_of({bar(2, 100, 200, 50), pic, hl1, bar(3, 100, 200, 80)}), Clock::time_point{});
  EXPECT_TRUE(s.due.has_value());
}

TEST(EqualsGesture, SwitchedOffOnlyDropsTheOffer) {
  MathAssistState s = armed_state();
  s.enabled = false;
  detect_equals_gesture(s, page_of({bar(2, 100, 200, 50), bar(3, 100, 200, 80)}), Clock::time_point{});
  EXPECT_FALSE(s.due.has_value());
  EXPECT_FALSE(s.suggestion.has_value());
  // The id keeps its initial 0: with the assist off, even a valid pair is not recorded.
  EXPECT_EQ(s.first_bar_id, 0u);
}

TEST(EqualsGesture, BoundaryDistancesCount) {
  // Centres 10 and 100 apart for bars 100 wide: both limits are inclusive.
  for (float dy : {10.0f, 100.0f}) {
    MathAssistState s = armed_state();
    detect_equals_gesture(s, page_of({bar(2, 100, 200, 50), bar(3, 100, 200, 50 + dy)}), Clock::time_point{});
    EXPECT_TRUE(s.due.has_value()) << dy;
  }
}

// A page holding the handwritten line, its strokes numbered from 1 in writing order.
Page handwritten(const std::string& line, Rgba colour = {0.1f, 0.2f, 0.7f, 1.0f}) {
  test::MathHand hand(100, 200, 60, 11);
  hand.text(line);
  std::vector<Stroke> strokes;
  for (const InkStroke& s : hand.strokes) {
    std::vector<Vec2> pts;
    for (const InkPoint& p : s) pts.push_back({p.x, p.y});
    strokes.push_back(ink(strokes.size() + 1, pts, colour));
  }
  return page_of(std::move(strokes));
}

// Detects the "=" just written, as finishing its stroke does; returns the armed state.
MathAssistState after_equals(const Page& page, Clock::time_point now) {
  MathAssistState s;
  s.enabled = true;
  detect_equals_gesture(s, page, now);
  return s;
}

TEST(MathEvaluation, OffersTheResultBesideTheEquals) {
  const Page page = handwritten("12,5+1=");
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::seconds(5);
  MathAssistState s = after_equals(page, t0);
  ASSERT_TRUE(s.due);
  MathEvaluationInputs in{&page, false, false};
  // The deadline lies 500 ms after t0, so 499 is one millisecond early and the 600 used below is
  // past it.
  EXPECT_FALSE(run_math_evaluation(s, in, t0 + std::chrono::milliseconds(499)));
  in.stroke_in_progress = true;  // a pen down postpones it
  EXPECT_FALSE(run_math_evaluation(s, in, t0 + std::chrono::milliseconds(600)));
  // Postponing keeps the deadline, so a later call can still evaluate once the pen is up.
  EXPECT_TRUE(s.due);
  in.stroke_in_progress = false;
  ASSERT_TRUE(run_math_evaluation(s, in, t0 + std::chrono::milliseconds(600)));
  EXPECT_FALSE(s.due);
  ASSERT_TRUE(s.suggestion);
  const MathSuggestion& m = *s.suggestion;
  EXPECT_EQ(m.result, "13,5");  // the written comma wins over the English interface
  EXPECT_EQ(m.expression, "12,5 + 1");
  const Stroke& second = page.strokes.back();
  // The line ends in "=", so the last two strokes are its bars in writing order.
  const Stroke& first = page.strokes[page.strokes.size() - 2];
  EXPECT_EQ(m.first_bar_id, first.id);
  EXPECT_EQ(m.second_bar_id, second.id);
  EXPECT_EQ(m.color, second.color);
  const float right = std::fmax(first.bbox[2], second.bbox[2]);
  // Middle of the box around both bars, from the higher top edge to the lower bottom edge.
  const float cy = (std::fmin(first.bbox[1], second.bbox[1]) + std::fmax(first.bbox[3], second.bbox[3])) / 2.0f;
  EXPECT_GT(m.glyph_height, 50.0f);
  // The gap grows with the writing: at a glyph height of 60 the result starts 24 units right of
  // the bars.
  EXPECT_FLOAT_EQ(m.x, right + 0.4f * m.glyph_height);
  EXPECT_FLOAT_EQ(m.y, cy);
  // Evaluated once only.
  EXPECT_FALSE(run_math_evaluation(s, in, t0 + std::chrono::seconds(2)));
}

TEST(MathEvaluation, SeparatorFollowsTheWritingOrTheLanguage) {
  struct Case { const char* line; bool german; const char* result; };
  // "1:4" contains no decimal separator, so the language decides between comma and point; a whole
  // result such as 5 needs neither.
  const Case cases[] = {{"1:4=", true, "0,25"}, {"1:4=", false, "0.25"}, {"2+3=", true, "5"}};
  for (const Case& c : cases) {
    const Page page = handwritten(c.line);
    MathAssistState s = after_equals(page, Clock::time_point{});
    ASSERT_TRUE(run_math_evaluation(s, {&page, false, c.german}, Clock::time_point{} + std::chrono::seconds(1))) << c.line;
    EXPECT_EQ(s.suggestion->result, c.result) << c.line;
  }
}

TEST(MathEvaluation, NoSuggestion) {
  const Clock::time_point later = Clock::time_point{} + std::chrono::seconds(1);
  // "=" has nothing before it, "5=" has no operation and "1:0=" divides by zero. The time passed
  // in is beyond the deadline, so waiting is not what holds the offer back.
  for (const char* line : {"=", "5=", "1:0="}) {
    const Page page = handwritten(line);
    MathAssistState s = after_equals(page, Clock::time_point{});
    EXPECT_FALSE(run_math_evaluation(s, {&page, false, true}, later)) << line;
    EXPECT_FALSE(s.suggestion) << line;
  }
  // Another page is current, a bar was erased, or the assist was switched off meanwhile.
  const Page page = handwritten("2+3=");
  Page other = page;
  // The copy has the same strokes and differs in its id alone, so the refusal rests on the page
  // id.
  other.id = 8;
  MathAssistState s = after_equals(page, Clock::time_point{});
  EXPECT_FALSE(run_math_evaluation(s, {&other, false, true}, later));
  // Unlike a pen that is down, a change of page drops the deadline, so the evaluation is not tried
  // again.
  EXPECT_FALSE(s.due);
  Page erased = page;
  // Takes away the second bar of the "=", whose id the state still holds.
  erased.strokes.pop_back();
  s = after_equals(page, Clock::time_point{});
  EXPECT_FALSE(run_math_evaluation(s, {&erased, false, true}, later));
  s = after_equals(page, Clock::time_point{});
  set_math_assist_enabled(s, false);
  EXPECT_FALSE(s.due);
  EXPECT_FALSE(run_math_evaluation(s, {&page, false, true}, later));
}

TEST(MathEvaluation, TakingTheOfferNeedsItShownAndHit) {
  MathAssistState s;
  s.suggestion = MathSuggestion{};
  s.suggestion->result = "5";
  s.hit_rect = {10, 20, 110, 60};
  EXPECT_FALSE(take_math_suggestion_at(s, 50, 40));  // not drawn this frame
  s.shown = true;
  // One unit right of the edge at 110. A miss leaves the offer in place for a later hit.
  EXPECT_FALSE(take_math_suggestion_at(s, 111, 40));
  EXPECT_TRUE(s.suggestion);
  const auto taken = take_math_suggestion_at(s, 110, 60);  // edges count
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->result, "5");
  EXPECT_FALSE(s.suggestion);
  EXPECT_FALSE(s.shown);
}

TEST(MathEvaluation, StrokesSortByRightEdgeStably) {
  std::vector<Stroke> strokes{ink(1, {{0, 0}, {30, 0}}), ink(2, {{0, 0}, {50, 0}}), ink(3, {{10, 0}, {30, 0}}),
                              ink(4, {{0, 0}, {40, 0}})};
  std::vector<size_t> a{0, 1, 2, 3}, b = a;
  sort_strokes_by_x_small(a, strokes);
  sort_strokes_by_x(b, strokes);
  // The strokes end at x = 30, 50, 30 and 40, and the indices come out from the rightmost end to
  // the leftmost. Indices 0 and 2 tie at 30 and keep their order; both helpers must agree on this.
  EXPECT_EQ(a, (std::vector<size_t>{1, 3, 0, 2}));
  EXPECT_EQ(b, a);
}

}  // namespace
}  // namespace tavrin
