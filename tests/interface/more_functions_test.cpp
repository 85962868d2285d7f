// The further-functions area's decisions: pressure curve, scroll height, save state, stylus rows.
#include "interface/more_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::test {
namespace {

TEST(MoreFunctions, PressureCurveHoldsItsParametersToTheirRanges) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    PressureCurve curve;
    float p;
    float expected;
  };
  const Case cases[] = {
      {{1.0f, 0.0f}, 0.3f, 0.3f},              // the defaults are the identity
      {{3.0f, 0.5f}, 0.5f, 0.0f},              // flat up to the threshold
      {{3.0f, 0.5f}, 0.75f, 0.125f},           // then steep
      {{5.0f, 0.8f}, 0.75f, 0.125f},           // beyond the limits: drawn as 3.0 and 0.5
      {{0.1f, 0.0f}, 0.25f, std::pow(0.25f, 0.3f)},
      {{NAN, inf}, 0.4f, 0.4f},                // not finite: 1.0 and 0.0
      {{1.0f, 0.0f}, 1.5f, 1.0f},
      {{1.0f, 0.0f}, -1.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(pressure_curve_value(c.curve, c.p), c.expected) << c.curve.exponent << " " << c.p;
  EXPECT_TRUE(pressure_curve_is_default({1.0f, 0.0f}));
  EXPECT_FALSE(pressure_curve_is_default({1.0f, 0.1f}));
}

TEST(MoreFunctions, ScrollAreaSaveStateAndIndexingLabel) {
  EXPECT_EQ(more_scroll_height(300.0f), 140.0f);
  EXPECT_EQ(more_scroll_height(1000.0f), 825.0f);
  EXPECT_EQ(save_state_look(SaveStatus::SaveError).text, "Speicherfehler!");
  EXPECT_EQ(save_state_look(SaveStatus::SaveError).colour, rgb8(231, 76, 60));
  EXPECT_EQ(save_state_look(SaveStatus::Saved).text, "Alles gespeichert");
  // Saved, but the server cannot be reached: not the green of everything done.
  EXPECT_EQ(save_state_look(SaveStatus::Saved, true).text, "Nur hier gespeichert");
  EXPECT_NE(save_state_look(SaveStatus::Saved, true).colour, save_state_look(SaveStatus::Saved).colour);
  // What is not saved yet says so first.
  EXPECT_EQ(save_state_look(SaveStatus::Unsaved, true).text, "Ungespeicherte Änderungen");
  EXPECT_EQ(indexing_page_shown(0, 5), 1u);
  EXPECT_EQ(indexing_page_shown(5, 5), 5u);
}

TEST(MoreFunctions, ForgettingAStylusButtonMovesTheNextUpAndClearsTheLight) {
  std::vector<StylusButton> buttons = {{11, StylusAction::Pen}, {22, StylusAction::Select}};
  std::optional<size_t> pressed = 1;
  forget_stylus_button(buttons, pressed, 0);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].id, 22u);
  EXPECT_FALSE(pressed);
  forget_stylus_button(buttons, pressed, 7);  // a row that is gone changes nothing
  EXPECT_EQ(buttons.size(), 1u);
}

}  // namespace
}  // namespace tavrin::test
