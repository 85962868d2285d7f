// The ruler without a toolkit: what a press grabs, moving and turning it with the 15-degree
// snap, the angle label and what is drawn at a zoom.
#include "interface/ruler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tavrin {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

TEST(RulerPress, HandleBandOrNothing) {
  const UiRuler r{1050, 1485, 0};
  struct Case {
    Vec2 p;
    RulerDrag mode;
  };
  const Case cases[] = {
      {{1050 + 1172, 1485}, RulerDrag::Rotate},       // the handle's centre
      {{1050 + 1172, 1485 + 79}, RulerDrag::Rotate},  // 79 from it
      {{1050 + 1172 + 81, 1485 + 150}, RulerDrag::None},  // off the handle and across the band
      {{1050 + 1300, 1485}, RulerDrag::Move},         // the band's end
      {{1050 + 1301, 1485}, RulerDrag::None},
      {{1050, 1485 + 100}, RulerDrag::Move},
      {{1050, 1485 + 101}, RulerDrag::None},  // on the drawn body, outside the band: the pen's
      {{std::numeric_limits<float>::quiet_NaN(), 1485}, RulerDrag::None},
  };
  for (const Case& c : cases) EXPECT_EQ(ruler_press(r, c.p).mode, c.mode) << c.p.x << ", " << c.p.y;
  // The band keeps where on the face it was taken.
  const RulerPress move = ruler_press(r, Vec2{1000, 1500});
  EXPECT_FLOAT_EQ(move.grab.x, 50);
  EXPECT_FLOAT_EQ(move.grab.y, -15);
  // Turned a quarter, the handle stands below the centre.
  EXPECT_EQ(ruler_press(UiRuler{0, 0, 90 * kDeg}, Vec2{0, 1172}).mode, RulerDrag::Rotate);
}

TEST(RulerTurn, SnapsWithinTwoDegreesOfFifteen) {
  struct Case {
    float degrees;
    float expected;
  };
  const Case cases[] = {{42, 42}, {43.5f, 45}, {46.5f, 45}, {47.5f, 47.5f}, {-1.9f, 0}, {-29, -30}, {178.5f, 180}};
  for (const Case& c : cases) {
    EXPECT_NEAR(snapped_ruler_angle(c.degrees * kDeg) / kDeg, c.expected, 1e-3) << c.degrees;
  }
}

TEST(RulerDrag, MovesByTheGrabAndTurnsTowardsThePointer) {
  UiRuler r{100, 100, 0};
  drag_ruler(r, RulerDrag::Move, Vec2{50, -15}, Vec2{400, 300});
  EXPECT_FLOAT_EQ(r.centre_x, 450);
  EXPECT_FLOAT_EQ(r.centre_y, 285);
  drag_ruler(r, RulerDrag::Rotate, Vec2{}, Vec2{450, 385});  // straight below
  EXPECT_NEAR(r.angle, 90 * kDeg, 1e-5);
  drag_ruler(r, RulerDrag::Rotate, Vec2{}, Vec2{450, 285});  // on the centre: keeps its angle
  EXPECT_NEAR(r.angle, 90 * kDeg, 1e-5);
  drag_ruler(r, RulerDrag::None, Vec2{}, Vec2{0, 0});
  EXPECT_FLOAT_EQ(r.centre_x, 450);
}

TEST(RulerAngleLabel, WholeDegreesWithinAHalfTurn) {
  EXPECT_EQ(ruler_angle_label(0), "0°");
  EXPECT_EQ(ruler_angle_label(-30 * kDeg), "150°");
  EXPECT_EQ(ruler_angle_label(180 * kDeg), "0°");
  EXPECT_EQ(ruler_angle_label(47.6f * kDeg), "48°");
  EXPECT_EQ(ruler_angle_label(std::numeric_limits<float>::quiet_NaN()), "0°");
}

TEST(RulerDrawing, TicksAndNumbersByZoom) {
  // A millimetre 2 points wide: only the 5 and 10 mm ticks.
  EXPECT_FALSE(ruler_tick_length(1, 0.2f));
  EXPECT_EQ(ruler_tick_length(5, 0.2f), 25.0f);
  EXPECT_EQ(ruler_tick_length(-10, 0.2f), 40.0f);
  EXPECT_EQ(ruler_tick_length(-3, 0.3f), 15.0f);
  // A centimetre under 12 points: no numbers.
  EXPECT_FALSE(ruler_numbers_shown(0.11f));
  EXPECT_TRUE(ruler_numbers_shown(0.125f));
  EXPECT_EQ(ruler_number_size(0.1f), 8.0f);
  EXPECT_FLOAT_EQ(ruler_number_size(0.4f), 10.4f);
  EXPECT_EQ(ruler_number_size(2.0f), 13.0f);
}

}  // namespace
}  // namespace tavrin
