// The program's touch handling driven with recorded touch events, as the window layer and its
// touch hook hand them over, on a canvas of Mesa's surfaceless EGL and without a window: a
// quick flick glides and says so on the glide diagnostics, and the glide stops at a new finger,
// a wheel turn and a press on the page; a finger's force goes through the pressure curve.
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/pointer.h"
#include "app/touch.h"

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using test::AppFixture;

class Touch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    f.state.canvas = test::offscreen_canvas(800, 600, why);
    ASSERT_TRUE(f.state.canvas) << "no canvas on surfaceless EGL: " << why;
    f.state.page_form.continuous_layout = true;
    f.state.input.debug_fling = true;
    while (touch_records().take_time(0, TouchRecordPhase::None)) {
    }
  }
  void TearDown() override { f.state.canvas.reset(); }

  // One event of finger `id`, with the hook's record of its compositor time first.
  void touch(uint64_t id, platform::TouchPhase phase, float x, float y, uint32_t time_ms,
             std::optional<float> force = std::nullopt) {
    const TouchRecordPhase p = phase == platform::TouchPhase::Started ? TouchRecordPhase::Started
                               : phase == platform::TouchPhase::Moved ? TouchRecordPhase::Moved
                                                                      : TouchRecordPhase::Ended;
    touch_records().push(TouchRecord{id, p, time_ms});
    handle_touch(f.state, platform::Touch{id, phase, x, y, force}, false);
  }

  // A fast upward flick of one finger, 30 px every 10 ms of the compositor's clock.
  void flick() {
    touch(1, platform::TouchPhase::Started, 400, 500, 1000);
    for (int i = 1; i <= 4; ++i) touch(1, platform::TouchPhase::Moved, 400, 500 - 30.0f * i, 1000 + 10 * i);
    touch(1, platform::TouchPhase::Ended, 400, 350, 1050);
  }

  AppFixture f;
};

TEST_F(Touch, AFlickGlidesAndTheDiagnosticsFollowTheFinger) {
  testing::internal::CaptureStderr();
  flick();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.state.input.touch.fling.active);
  EXPECT_NE(err.find("[Nachgleiten] Finger aufgesetzt bei (400.0, 500.0), auf der Leiste: false\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("[Nachgleiten] Finger abgehoben (Ended), verschiebt: true, weitere Finger: 0\n"), std::string::npos)
      << err;
  // The kept deltas, 120 px after the first move, over the compositor's 40 ms: 3000 px/s.
  EXPECT_NE(err.find("[Nachgleiten] 3000 px/s beim Abheben, gleitet: true (4 Bewegungen, 120 px, letzte vor "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" ms, laut System vor 10 ms)\n"), std::string::npos) << err;
  EXPECT_EQ(f.state.input.touch.pan_stats.moves, 4u);

  testing::internal::CaptureStderr();
  touch(2, platform::TouchPhase::Started, 100, 100, 2000);
  const std::string second = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.state.input.touch.fling.active);
  EXPECT_NE(second.find("[Nachgleiten] Neuer Finger hält das Gleiten an\n"), std::string::npos) << second;
}

TEST_F(Touch, AFingerOnTheInterfaceAlsoStopsTheGlide) {
  flick();
  ASSERT_TRUE(f.state.input.touch.fling.active);
  touch_records().push(TouchRecord{5, TouchRecordPhase::Started, 3000});
  handle_touch(f.state, platform::Touch{5, platform::TouchPhase::Started, 10, 10, std::nullopt}, true);
  EXPECT_FALSE(f.state.input.touch.fling.active);
  EXPECT_TRUE(f.state.input.touch.touch_points.empty());
}

TEST_F(Touch, WithoutTheHooksTimeTheLiftSaysSo) {
  testing::internal::CaptureStderr();
  handle_touch(f.state, platform::Touch{1, platform::TouchPhase::Started, 400, 500, std::nullopt}, false);
  handle_touch(f.state, platform::Touch{1, platform::TouchPhase::Ended, 400, 500, std::nullopt}, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gleitet: false (0 Bewegungen, 0 px, letzte vor -1 ms, laut System vor -1 ms, keine Systemzeit)\n"),
            std::string::npos)
      << err;
}

TEST_F(Touch, AWheelTurnAndAPressOnThePageStopTheGlide) {
  flick();
  ASSERT_TRUE(f.state.input.touch.fling.active);
  handle_wheel(f.state, platform::MouseWheel{0.0f, -1.0f});
  EXPECT_FALSE(f.state.input.touch.fling.active);

  flick();
  ASSERT_TRUE(f.state.input.touch.fling.active);
  f.state.input.pointer_px = std::make_pair(400.0f, 300.0f);
  platform::MouseInput press;
  press.button = platform::MouseButton::Middle;
  press.pressed = true;
  handle_mouse_button(f.state, press);
  EXPECT_FALSE(f.state.input.touch.fling.active);
}

TEST_F(Touch, AFingersForceGoesThroughThePressureCurve) {
  f.state.settings.touch_draw = true;
  f.state.settings.pressure_curve = PressureCurve{2.0f, 0.0f};
  f.state.page_form.continuous_layout = false;
  touch(1, platform::TouchPhase::Started, 400, 300, 10, 0.5f);
  EXPECT_TRUE(f.state.input.touch.finger_stroke);
  EXPECT_FLOAT_EQ(f.state.input.pressure, 0.25f);
  touch(1, platform::TouchPhase::Moved, 410, 300, 20, 0.8f);
  EXPECT_FLOAT_EQ(f.state.input.pressure, 0.64f);
  // A second finger gives the stroke up (nothing is saved in this state without autosave).
  touch(2, platform::TouchPhase::Started, 400, 350, 30);
  EXPECT_FALSE(f.state.input.touch.finger_stroke);
  touch(1, platform::TouchPhase::Ended, 410, 300, 40);
  touch(2, platform::TouchPhase::Ended, 400, 350, 50);
  // Without a force from the window layer a finger presses with 0.5, whatever the curve.
  touch(3, platform::TouchPhase::Started, 400, 300, 60);
  EXPECT_FLOAT_EQ(f.state.input.pressure, 0.5f);
  touch(4, platform::TouchPhase::Started, 400, 350, 70);
  touch(3, platform::TouchPhase::Ended, 400, 300, 80);
  touch(4, platform::TouchPhase::Ended, 400, 350, 90);
}

}  // namespace
}  // namespace tavrin
