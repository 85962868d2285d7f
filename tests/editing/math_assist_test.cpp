#include "editing/math_assist.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;
using Clock = std::chrono::steady_clock;

Stroke bar(uint64_t id, float x0, float x1, float y) { return ink(id, {{x0, y}, {x1, y + 2}}); }

Page page_of(std::vector<Stroke> strokes) {
  Page p;
  p.id = 7;
  p.loaded = true;
  p.strokes = std::move(strokes);
  return p;
}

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

}  // namespace
}  // namespace tavrin
