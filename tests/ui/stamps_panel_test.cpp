// The stamps panel without a GPU, hosted by the interface pass as the program hosts it: the
// save row only with a selection, "Speichern" sending the name as typed and emptying the field,
// a click on a preview placing that stamp by its id and closing the panel, its bin deleting it
// with the panel left open, and the grid's rows of three.
#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "ui/headless.h"
#include "ui/stamps_panel.h"

namespace tavrin {
namespace {

using test::Headless;

// Offsets from the panel's corner: "Speichern" right of the name field, and the middle of the
// first preview below the save row.
constexpr float kSaveX = 239.0f;
constexpr float kSaveY = 95.0f;
constexpr float kCellX = 59.0f;
constexpr float kCellY = 158.0f;

StampRecord stamp(const std::string& id, const std::string& name) {
  return StampRecord{id, name, {test::ink(1, {{0, 0}, {100, 50}})}};
}

class StampsPanel : public ::testing::Test {
 protected:
  Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();
  ActionList actions;

  void SetUp() override {
    ui.panels.stamps_panel_open = true;
    ui.frame.selection_on_page = true;
  }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::FrameBodies bodies;
    bodies.stamps_panel = [](UiState& u, ActionList& a, bool& close) {
      ui::stamps_panel(u, ThumbnailLook{}, a, close, test::FakeTextLayouter{});
    };
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, {}};
    for (UiAction& a : ui::draw_ui(ui, gui.settings, in, bodies)) actions.push_back(std::move(a));
    ImGui::Render();
  }
  void click(float x, float y) {
    ImGui::GetIO().AddMousePosEvent(x, y);
    frame();
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    frame();
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    frame();
  }
  UiRect panel() {
    frame();
    frame();
    EXPECT_TRUE(ui.frame.panel_rect);
    return ui.frame.panel_rect.value_or(UiRect{});
  }
};

TEST_F(StampsPanel, SaveSendsTheNameAsTypedAndEmptiesTheField) {
  ui.panels.stamp_name = "  Pfeil ";
  const UiRect r = panel();
  EXPECT_GE(r.width(), 310.0f);
  click(r.min_x + kSaveX, r.min_y + kSaveY);
  ASSERT_EQ(test::action_names(actions), (std::vector<std::string>{"SaveStamp"}));
  EXPECT_EQ(std::get<action::SaveStamp>(actions[0]).name, "  Pfeil ");
  EXPECT_TRUE(ui.panels.stamp_name.empty());
  EXPECT_TRUE(ui.panels.stamps_panel_open);
}

TEST_F(StampsPanel, WithoutASelectionThereIsNoSaveRow) {
  ui.frame.selection_on_page.reset();
  ui.panels.stamp_name = "x";
  const UiRect with_hint = panel();
  click(with_hint.min_x + kSaveX, with_hint.min_y + kSaveY);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(ui.panels.stamp_name, "x");
}

TEST_F(StampsPanel, APreviewPlacesItsStampAndTheBinDeletesIt) {
  ui.panels.stamps = {stamp("stamp_1_0", "Eins"), stamp("stamp_1_1", "Zwei")};
  const UiRect r = panel();
  // The bin at the right end of the name row under the first preview.
  click(r.min_x + kCellX + 25.0f, r.min_y + kCellY + 57.0f);
  ASSERT_EQ(test::action_names(actions), (std::vector<std::string>{"DeleteStamp"}));
  EXPECT_EQ(std::get<action::DeleteStamp>(actions[0]).id, "stamp_1_0");
  EXPECT_TRUE(ui.panels.stamps_panel_open);

  actions.clear();
  click(r.min_x + kCellX + 98.0f, r.min_y + kCellY);  // the second preview, 90 + 8 further right
  ASSERT_EQ(test::action_names(actions), (std::vector<std::string>{"InsertStamp"}));
  EXPECT_EQ(std::get<action::InsertStamp>(actions[0]).id, "stamp_1_1");
  EXPECT_FALSE(ui.panels.stamps_panel_open);
}

TEST_F(StampsPanel, StampsStandInRowsOfThreeInAScrollAreaOfAtMost320) {
  const auto height_with = [&](size_t n) {
    ui.panels.stamps.clear();
    for (size_t i = 0; i < n; ++i) ui.panels.stamps.push_back(stamp("s" + std::to_string(i), "s"));
    for (int i = 0; i < 4; ++i) frame();
    return panel().height();
  };
  const float one = height_with(1);
  EXPECT_FLOAT_EQ(height_with(3), one);
  const float two_rows = height_with(4);
  EXPECT_GT(two_rows, one + 62.0f);
  EXPECT_FLOAT_EQ(height_with(6), two_rows);
  // Seven make a third row, which the scroll area no longer shows whole.
  const float seven = height_with(7);
  EXPECT_GT(seven, two_rows);
  EXPECT_LT(seven, two_rows + (two_rows - one));
}

}  // namespace
}  // namespace tavrin
