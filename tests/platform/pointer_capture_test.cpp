// When the pointer may be captured: only for a held button that has taken the pointer out of
// its window, never for a press inside it (a capture then would keep the next press in another
// window from reaching it), and a release SDL gives no window belongs to the pressing one.
#include "platform/pointer_capture.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace tavrin::platform {
namespace {

TEST(PointerCapture, WantedOnlyForAHeldButtonOutsideItsWindow) {
  struct Case {
    bool held;
    bool left;
    bool wanted;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                        Case{true, true, true}}) {
    EXPECT_EQ(capture_wanted({.button_held = c.held, .left_window = c.left}), c.wanted)
        << "held " << c.held << ", left " << c.left;
  }
}

// One step of the pointer: a press or release of a button in a window, or a leave of a window.
struct Step {
  enum Kind { Press, Release, Leave } kind;
  WindowId window;
  uint8_t button = SDL_BUTTON_LEFT;
};

TEST(PointerCapture, FollowsPressesLeavesAndReleases) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool wanted;
  };
  const std::vector<Case> cases{
      {"a press inside", {{Step::Press, 1}}, false},
      {"a leave with no button held", {{Step::Leave, 1}}, false},
      {"a held button leaving", {{Step::Press, 1}, {Step::Leave, 1}}, true},
      {"another window's leave", {{Step::Press, 1}, {Step::Leave, 2}}, false},
      {"the release after the leave", {{Step::Press, 1}, {Step::Leave, 1}, {Step::Release, 0}}, false},
      {"one of two buttons released",
       {{Step::Press, 1}, {Step::Press, 1, SDL_BUTTON_RIGHT}, {Step::Leave, 1}, {Step::Release, 1}},
       true},
      {"a new press after a stroke that left",
       {{Step::Press, 1}, {Step::Leave, 1}, {Step::Release, 1}, {Step::Press, 2}},
       false},
      {"a release of a button never pressed", {{Step::Press, 1}, {Step::Leave, 1}, {Step::Release, 1, 9}}, true},
  };
  for (const Case& c : cases) {
    PointerCapture capture;
    for (const Step& s : c.steps) {
      if (s.kind == Step::Leave) {
        follow_leave(capture, s.window);
      } else {
        follow_button(capture, s.window, s.button, s.kind == Step::Press);
      }
    }
    EXPECT_EQ(capture_wanted(capture_inputs(capture)), c.wanted) << c.name;
  }
}

TEST(PointerCapture, AReleaseOutsideEveryWindowBelongsToThePressingWindow) {
  PointerCapture capture;
  follow_button(capture, 7, SDL_BUTTON_LEFT, true);
  follow_leave(capture, 7);
  EXPECT_EQ(release_window(capture, 0), 7u);
  EXPECT_EQ(release_window(capture, 7), 7u);
  follow_button(capture, release_window(capture, 0), SDL_BUTTON_LEFT, false);
  EXPECT_EQ(capture.pressed_in, 0u);
  EXPECT_EQ(capture.buttons_held, 0u);
}

}  // namespace
}  // namespace tavrin::platform
