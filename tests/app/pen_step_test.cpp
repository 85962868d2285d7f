// The pen's records in the program, without window or canvas: its arrival and leaving drive
// palm rejection, a new stylus button is learned into the settings and lit while held, and a
// button's tool is lent for one touch.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app_fixture.h"
#include "app/focus.h"
#include "app/pen_step.h"

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using test::AppFixture;

PenRecord rec(PenRecordKind kind) {
  PenRecord r;
  r.kind = kind;
  return r;
}
PenRecord button(uint64_t id, bool pressed) {
  PenRecord r = rec(PenRecordKind::Button);
  r.button_id = id;
  r.pressed = pressed;
  return r;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The palm rejection state is reached through a free function, not through the fixture, so it
// outlives a test. The destructor clears it even when an ASSERT returns early; otherwise a pen
// left near in one test would still block touch in the next.
struct PalmReset {
  ~PalmReset() { palm_rejection().set(std::nullopt); }
};

TEST(PenRecords, ArrivalMakesRestingFingersPalmAndLeavingBlocksTouchAMoment) {
  PalmReset reset;
  AppFixture f;
  // Three fingers already rest on the screen before the pen comes. Their ids must turn up in
  // palm_ids after the touch points themselves have been dropped.
  f.state.input.touch.touch_points = {{1, Vec2{10, 10}}, {2, Vec2{20, 20}}, {3, Vec2{30, 30}}};
  f.state.input.touch.finger_pan_anchor = Vec2{10, 10};
  const Instant t0 = std::chrono::steady_clock::now();
  handle_pen_records(f.state, {rec(PenRecordKind::In)}, t0);
  EXPECT_TRUE(f.state.input.pen_near);
  EXPECT_TRUE(f.state.input.touch.touch_points.empty());
  EXPECT_FALSE(f.state.input.touch.finger_pan_anchor);
  EXPECT_EQ(f.state.input.touch.touch_filter.palm_ids, (std::set<uint64_t>{1, 2, 3}));
  // While the pen is near, the block does not run out: an hour later it still holds.
  EXPECT_TRUE(palm_rejection().blocks(t0 + std::chrono::hours(1)));

  handle_pen_records(f.state, {rec(PenRecordKind::Out)}, t0);
  EXPECT_FALSE(f.state.input.pen_near);
  // The instant passed in is the one kept, and the checks below count from it, so the test needs
  // no real waiting. At 500 ms touch is still blocked and at 800 ms it is free, so the limit lies
  // between the two.
  EXPECT_EQ(f.state.input.pen_left_at, t0);
  EXPECT_TRUE(palm_rejection().blocks(t0 + milliseconds(500)));
  EXPECT_FALSE(palm_rejection().blocks(t0 + milliseconds(800)));
  // finger_is_palm works from the input state instead of palm_rejection(), and the two must agree
  // that the pause is over.
  EXPECT_FALSE(finger_is_palm(f.state.input.pen_stroke, f.state.input.pen_near, f.state.input.pen_left_at, t0 + milliseconds(800)));
}

TEST(PenRecords, ANewButtonIsLearnedSavedAndLitWhileHeld) {
  PalmReset reset;
  AppFixture f;
  f.state.settings_path = f.dir / "ui.json";
  const Instant t0 = std::chrono::steady_clock::now();
  handle_pen_records(f.state, {rec(PenRecordKind::In), button(0xabc, true)}, t0);
  // Learning saves at once.
  EXPECT_NE(read_file(f.dir / "ui.json").find(std::to_string(0xabc)), std::string::npos);
  // An ASSERT, because the next line indexes the list.
  ASSERT_EQ(f.state.settings.stylus_buttons.size(), 1u);
  EXPECT_EQ(f.state.settings.stylus_buttons[0].action, StylusAction::Erase);
  EXPECT_EQ(read_ui_settings(f.dir / "ui.json").stylus_buttons, f.state.settings.stylus_buttons);
  // The value is the position in settings.stylus_buttons, not the button's id 0xabc. Position 0 is
  // a held button, which is why "none held" has to be nullopt.
  EXPECT_EQ(f.state.ui.tools.pressed_stylus_button, 0u);
  handle_pen_records(f.state, {button(0xabc, false)}, t0);
  EXPECT_EQ(f.state.ui.tools.pressed_stylus_button, std::nullopt);
  EXPECT_EQ(f.state.settings.stylus_buttons.size(), 1u);
}

TEST(PenRecords, AButtonLendsItsToolForOneTouch) {
  PalmReset reset;
  AppFixture f;
  f.state.ui.tools.tool = Tool::Pen;
  // Button 5 is already known, so its press teaches nothing new and the stored action decides the
  // tool.
  f.state.settings.stylus_buttons = {{5, StylusAction::Highlighter}};
  const Instant t0 = std::chrono::steady_clock::now();
  // The order in the batch matters: the press has to come before Down for the touch to start with
  // the lent tool.
  handle_pen_records(f.state, {rec(PenRecordKind::In), button(5, true), rec(PenRecordKind::Down)}, t0);
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Highlighter);
  // No release of the button is sent. Lifting the pen is enough to give the Pen tool back.
  handle_pen_records(f.state, {rec(PenRecordKind::Up)}, t0);
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Pen);
  // The eraser end lends nothing: the tool stays.
  PenRecord eraser_down = rec(PenRecordKind::Down);
  eraser_down.eraser = true;
  handle_pen_records(f.state, {eraser_down, rec(PenRecordKind::Up)}, t0);
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Pen);
}

TEST(PenRecords, AHoveringPenIsThePointerAndComingIntoRangeEndsARulerDrag) {
  PalmReset reset;
  AppFixture f;
  f.state.ui.overlays.ruler_drag = RulerDrag::Move;  // its release went missing
  PenRecord pose = rec(PenRecordKind::Pose);
  pose.x = 40;
  pose.y = 25;
  const Instant t0 = std::chrono::steady_clock::now();
  // In comes first and ends the stale drag; the pose after it only moves the pointer.
  handle_pen_records(f.state, {rec(PenRecordKind::In), pose}, t0);
  EXPECT_EQ(f.state.ui.overlays.ruler_drag, RulerDrag::None);
  ASSERT_TRUE(f.state.input.pointer_px);  // no window: scale 1
  EXPECT_EQ(*f.state.input.pointer_px, std::make_pair(40.0f, 25.0f));
  EXPECT_FALSE(f.state.input.live_stroke);  // hovering draws nothing
  // Only the arrival ends it: a drag the pen itself starts on the ruler stays.
  f.state.ui.overlays.ruler_drag = RulerDrag::Rotate;
  pose.x = 50;
  // No In this time: the pen is already near, so this pose is no arrival and the drag set above
  // survives.
  handle_pen_records(f.state, {pose}, t0);
  EXPECT_EQ(f.state.ui.overlays.ruler_drag, RulerDrag::Rotate);
  EXPECT_EQ(f.state.input.pointer_px->first, 50.0f);
}

TEST(PenRecords, AFocusLossWhileThePenIsNearLeavesTouchAlive) {
  PalmReset reset;
  AppFixture f;
  const Instant t0 = std::chrono::steady_clock::now();
  f.state.input.touch.touch_points = {{7, Vec2{10, 10}}};
  // In turns finger 7 into a palm, so palm_ids has an entry to lose when the focus goes. Down adds
  // a running pen touch.
  handle_pen_records(f.state, {rec(PenRecordKind::In), rec(PenRecordKind::Down)}, t0);
  ASSERT_TRUE(f.state.input.pen_near);
  f.state.input.touch.multi_touch = true;
  f.state.input.touch.touch_filter.ui_ids = {8};
  // The window loses the focus and the pen's Out never comes.
  focus_lost(f.state);
  // Nearness is kept twice, in input.pen_near and in input.pen.near, and both must go.
  // pen_record_step works from input.pen, so a near flag left there would keep the next pose from
  // counting as an arrival.
  EXPECT_FALSE(f.state.input.pen_near || f.state.input.pen.near || f.state.input.pen_stroke || f.state.input.touch.multi_touch);
  EXPECT_EQ(f.state.input.pen.touch, PenTouch::None);
  EXPECT_TRUE(f.state.input.touch.touch_filter.palm_ids.empty() && f.state.input.touch.touch_filter.ui_ids.empty());
  // A normal Out would still block touch at this instant, as it does for 500 ms in the first test.
  // Losing the focus frees touch without that pause.
  EXPECT_FALSE(palm_rejection().blocks(t0));
  EXPECT_FALSE(finger_is_palm(f.state.input.pen_stroke, f.state.input.pen_near, f.state.input.pen_left_at, t0));
  // The next pen arrives afresh.
  EXPECT_EQ(pen_record_step(f.state.input.pen, rec(PenRecordKind::Pose), pen_context(f.state), f.state.settings.stylus_buttons)
                .front()
                .index(),
            pen::Action(pen::Arrived{}).index());
}

}  // namespace
}  // namespace tavrin
