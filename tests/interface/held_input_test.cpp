#include "interface/held_input.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Moment = HeldInputMoment;
using Step = HeldInputStep;

struct Case {
  const char* what;
  HeldInputContext context;
  Step expected;
};

// The states a key meets: a box just opened whose field has no keyboard yet, the box listening,
// an interface field listening, and no box at all.
HeldInputContext waiting(Moment m, size_t held = 0, uint32_t frames = 0) { return {m, true, false, false, held, frames}; }
HeldInputContext listening(Moment m, size_t held = 0) { return {m, true, true, false, held, 0}; }
HeldInputContext other_field(Moment m, bool box, size_t held = 0) { return {m, box, false, true, held, 0}; }
HeldInputContext no_box(Moment m, size_t held = 0) { return {m, false, false, false, held, 0}; }

TEST(HeldInput, Table) {
  const Case cases[] = {
      // Before the field has the keyboard, keys and text wait, each behind the ones before.
      {"first key after the click", waiting(Moment::Key), Step::Hold},
      {"its text", waiting(Moment::Text, 1), Step::Hold},
      {"a key behind held ones", waiting(Moment::Key, 5), Step::Hold},
      {"behind held ones even once the field listens", listening(Moment::Key, 5), Step::Hold},
      {"too many waiting", waiting(Moment::Key, kMaxHeldEvents), Step::Drop},
      // Escape keeps its meaning: it closes the box at once.
      {"Escape before the field listens", waiting(Moment::Escape), Step::Pass},
      {"Escape behind held keys", waiting(Moment::Escape, 5), Step::Pass},
      // Everything else as without a box: the shortcuts, the listening field, another field.
      {"a shortcut with no box", no_box(Moment::Key), Step::Pass},
      {"text with no box", no_box(Moment::Text), Step::Pass},
      {"Escape with no box", no_box(Moment::Escape), Step::Pass},
      {"the field listens", listening(Moment::Key), Step::Pass},
      {"the search field listens, box open", other_field(Moment::Key, true), Step::Pass},
      {"the search field listens, no box", other_field(Moment::Text, false), Step::Pass},
      // After a frame: given to the field once it listens, else waiting on for a while.
      {"frame, nothing held", waiting(Moment::FrameDrawn), Step::Keep},
      {"frame, the field took the keyboard", listening(Moment::FrameDrawn, 6), Step::Replay},
      {"frame, still waiting", waiting(Moment::FrameDrawn, 6, kHoldFrames - 1), Step::Keep},
      {"frame, waited too long", waiting(Moment::FrameDrawn, 6, kHoldFrames), Step::Drop},
      // Never given to something else.
      {"frame, box closed before the field listened", no_box(Moment::FrameDrawn, 6), Step::Drop},
      {"frame, another field took the keyboard", other_field(Moment::FrameDrawn, true, 6), Step::Drop},
      {"a key after the box closed", no_box(Moment::Key, 6), Step::Drop},
      {"another box opened", waiting(Moment::BoxOpened, 6), Step::Drop},
      {"a box opened, nothing held", waiting(Moment::BoxOpened), Step::Keep},
      {"the window lost the keyboard", waiting(Moment::FocusLost, 6), Step::Drop},
      {"focus lost, nothing held", no_box(Moment::FocusLost), Step::Keep},
  };
  for (const Case& c : cases) EXPECT_EQ(held_input_step(c.context), c.expected) << c.what;
}

// The order a click and a quickly typed word meet: the keys wait through the frames in which the
// field takes the keyboard, all of them go to it in the frame it has it, and the keys after that
// go straight to it.
TEST(HeldInput, AWordTypedRightAfterTheClickReachesTheFieldWhole) {
  size_t held = 0;
  uint32_t frames = 0;
  const auto typed = [&](Moment m, bool listens) {
    const HeldInputContext c{m, true, listens, false, held, frames};
    const Step step = held_input_step(c);
    if (step == Step::Hold) ++held;
    return step;
  };
  for (int key = 0; key < 4; ++key) {
    EXPECT_EQ(typed(Moment::Key, false), Step::Hold);
    EXPECT_EQ(typed(Moment::Text, false), Step::Hold);
    EXPECT_EQ(typed(Moment::Key, false), Step::Hold);
    if (key % 2 == 1) {
      // A frame without the keyboard yet (the button still up in it, say).
      EXPECT_EQ(held_input_step({Moment::FrameDrawn, true, false, false, held, frames}), Step::Keep);
      ++frames;
    }
  }
  EXPECT_EQ(held, 12u);
  EXPECT_EQ(held_input_step({Moment::FrameDrawn, true, true, false, held, frames}), Step::Replay);
  held = 0;
  frames = 0;
  EXPECT_EQ(typed(Moment::Key, true), Step::Pass);
  EXPECT_EQ(typed(Moment::Text, true), Step::Pass);
}

}  // namespace
}  // namespace tavrin
