/*
 * Pins the index and name of chosen UiAction alternatives, and checks that actions pushed between
 * frames are handed over in order, ahead of the frame's own.
 */
#include "interface/action.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(UiAction, VariantIndexIsTheFixedOrder) {
  struct Case {
    UiAction action;
    std::size_t index;
    const char* name;
  };
  // Samples from 0 to 90: an alternative inserted ahead of GoToPage would move it from 13 to 14
  // and shift those behind it.
  const Case cases[] = {
      {action::SelectTool{Tool::Eraser}, 0, "SelectTool"},
      {action::NextPage{}, 9, "NextPage"},
      {action::GoToPage{3}, 13, "GoToPage"},
      {action::OpenNotebook{"nb"}, 39, "OpenNotebook"},
      {action::SetPageTitle{"t", 4}, 85, "SetPageTitle"},
      {action::ForceQuit{}, 88, "ForceQuit"},
      {action::CancelWork{}, 89, "CancelWork"},
      {action::EndAfterEmergencyExport{}, 90, "EndAfterEmergencyExport"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.action.index(), c.index) << c.name;
    EXPECT_STREQ(ui_action_name(c.action), c.name);
  }
}

TEST(UiAction, PendingActionsStartTheFrameListAndAreEmptied) {
  ActionList pending;
  push_action(pending, action::CloseTab{"a"});
  push_action(pending, action::NextPage{});
  // Taking must empty the pending list, or the next take would hand out CloseTab a second time.
  ActionList frame = take_pending_actions(pending);
  push_action(frame, action::ZoomIn{});
  EXPECT_TRUE(pending.empty());
  ASSERT_EQ(frame.size(), 3u);
  EXPECT_EQ(std::get<action::CloseTab>(frame[0]).notebook, "a");
  EXPECT_TRUE(std::holds_alternative<action::NextPage>(frame[1]));
  EXPECT_TRUE(std::holds_alternative<action::ZoomIn>(frame[2]));
}

}  // namespace
}  // namespace tavrin
