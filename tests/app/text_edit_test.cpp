// The text box editor's arm without a window: the editor gets the open box before the interface
// pass, and what the pass changed in it (the typed text, and the colour, size and font that the
// tool bar and the text colour panel write while the box is open) is in the open box after it,
// and stays there in the frames that follow.
#include "app/text_edit.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "editing/text_boxes.h"

namespace tavrin {
namespace {

using test::AppFixture;

OpenTextBox open_box(uint64_t page_id) {
  OpenTextBox open;
  open.text = TextBox{"Hallo", 12.0f * kPageUnitsPerPoint, FontFamily::Sans, 300.0f};
  open.page_id = page_id;
  open.origin = Vec2{200, 300};
  open.color = Rgba{0, 0, 0, 1};
  return open;
}

TEST(TextEditArm, WhatThePassChangesInTheEditorReachesTheOpenBox) {
  AppFixture f;
  f.state.ui.tools.tool = Tool::Text;
  f.state.editing.open_text = open_box(f.page().id);
  prepare_text_edit(f.state);
  ASSERT_TRUE(f.state.ui.tools.text_edit);
  EXPECT_EQ(f.state.ui.tools.text_edit->box.content, "Hallo");
  EXPECT_TRUE(f.state.ui.tools.refocus_edit) << "a box just opened takes the keyboard";

  // One pass: typed text, then the tool bar's larger size and Mono, and a colour of the panel.
  const Rgba red{0.85f, 0.2f, 0.2f, 1.0f};
  TextEdit& edit = *f.state.ui.tools.text_edit;
  edit.box.content += " Welt";
  edit.box.size = 16.0f * kPageUnitsPerPoint;
  edit.box.font = FontFamily::Mono;
  edit.colour = red;
  f.state.ui.tools.text_size_pt = 16.0f;
  f.state.ui.tools.font_family = FontFamily::Mono;
  f.state.ui.tools.text_colour = red;
  take_text_edit(f.state);
  const auto expect_changed = [&](const char* when) {
    SCOPED_TRACE(when);
    const OpenTextBox& open = *f.state.editing.open_text;
    EXPECT_EQ(open.text.content, "Hallo Welt");
    EXPECT_EQ(open.text.size, 16.0f * kPageUnitsPerPoint);
    EXPECT_EQ(open.text.font, FontFamily::Mono);
    EXPECT_EQ(open.color, red);
  };
  expect_changed("after the pass");

  // The next frames neither reload the editor from an old copy nor the tool bar's settings.
  for (int frame = 0; frame < 3; ++frame) {
    prepare_text_edit(f.state);
    take_text_edit(f.state);
  }
  expect_changed("frames later");
  EXPECT_EQ(f.state.ui.tools.text_edit->box.content, "Hallo Welt");
  EXPECT_EQ(f.state.editing.text_tool.size_pt, 16.0f) << "a new box takes the tool bar's size";
  EXPECT_EQ(f.state.editing.text_tool.color, red);

  f.state.editing.open_text.reset();
  prepare_text_edit(f.state);
  EXPECT_FALSE(f.state.ui.tools.text_edit) << "no editor without an open box";
}

}  // namespace
}  // namespace tavrin
