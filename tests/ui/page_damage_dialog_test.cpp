// The page damage warning without a GPU, through the whole interface pass: it stands over the
// damaged current page only; with the damaged file put aside it offers the unlock button, whose
// click pushes UnlockDamagedPage with the page's id; without a path there is no button; its
// content keeps the width it is given and its long texts wrap at the smallest width.
#include <gtest/gtest.h>

#include "ui/headless.h"
#include "ui/page_damage_dialog.h"
#include "i18n/i18n.h"
#include "interface/layout.h"

namespace tavrin {
namespace {

using test::Headless;

const char* const kWindow = "⚠ Datenintegritäts-Warnung##dialog";

class PageDamageDialog : public ::testing::Test {
 protected:
  Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();
  std::optional<ui::Response> unlock;  // the button as the last frame reported it
  bool drawn = false;

  void SetUp() override {
    set_ui_is_english(false);
    doc.append_page(Background::Grid5mm);  // page 2
    doc.current = 1;
  }

  void damage(std::optional<std::string> path) {
    doc.page_map[2] = PageLoadError{"expected value at line 1 column 24", std::move(path), 2};
  }

  // One interface pass with the dialog's body as the program binds it.
  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::FrameBodies bodies;
    drawn = false;
    bodies.windows.page_damage = [&](float width, const PageLoadError& d, ActionList& actions) {
      drawn = true;
      unlock = ui::page_load_error_dialog(width, d, actions);
    };
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, {}};
    ActionList a = ui::draw_ui(ui, gui.settings, in, bodies);
    ImGui::Render();
    for (UiAction& x : a) gui.actions.push_back(std::move(x));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
  }
};

TEST_F(PageDamageDialog, AFileSetAsideOffersTheUnlockButtonWhichNamesThePage) {
  damage("/data/nb/page_2.json.corrupt-1700000000");
  frames(3);
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(unlock);
  const auto rect = gui.window_rect(kWindow);
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->width(), dialog_width(ui.frame, SidebarSide::Left, 420.0f) + 40.0f) << "content width exactly W";
  EXPECT_GE(unlock->max.y - unlock->min.y, 36.0f) << "touch height";
  EXPECT_TRUE(gui.actions.empty());
  click(ImVec2((unlock->min.x + unlock->max.x) / 2, (unlock->min.y + unlock->max.y) / 2));
  ASSERT_EQ(test::action_names(gui.actions), std::vector<std::string>{"UnlockDamagedPage"});
  EXPECT_EQ(std::get<action::UnlockDamagedPage>(gui.actions[0]).page_id, 2u);
  // The action removes the record: the next frame shows no warning.
  doc.page_map.erase(2);
  frames(2);
  EXPECT_FALSE(drawn);
  EXPECT_FALSE(gui.window_rect(kWindow));
}

// A record without a path (a read error, another storage error, or a damaged file that could
// not be moved aside): the file would be overwritten, so there is nothing to click.
TEST_F(PageDamageDialog, WithoutAPathThereIsNoButtonAndAClickPushesNothing) {
  damage(std::nullopt);
  frames(3);
  ASSERT_TRUE(drawn);
  EXPECT_FALSE(unlock);
  const auto rect = gui.window_rect(kWindow);
  ASSERT_TRUE(rect);
  // Anywhere in the lower part of the window, where the button would be.
  click(ImVec2(rect->min_x + 60.0f, rect->max_y - 30.0f));
  EXPECT_TRUE(gui.actions.empty());
}

TEST_F(PageDamageDialog, OnlyTheDamagedPageShowsItAndTurningBackShowsItAgain) {
  damage("/data/nb/page_2.json.corrupt-1700000000");
  const struct {
    size_t current;
    bool shown;
  } steps[] = {{1, true}, {0, false}, {1, true}};
  for (const auto& s : steps) {
    doc.current = s.current;
    frames(2);
    EXPECT_EQ(drawn, s.shown) << "page index " << s.current;
    EXPECT_EQ(gui.window_rect(kWindow).has_value(), s.shown) << "page index " << s.current;
  }
}

TEST_F(PageDamageDialog, AtTheSmallestWidthTheTextsAndThePathWrap) {
  damage("/data/" + std::string(120, 'n') + "/page_2.json.corrupt-1700000000");
  frames(3);
  const auto wide = gui.window_rect(kWindow);
  ASSERT_TRUE(wide);
  gui.resize(300, 850);
  frames(3);
  const auto narrow = gui.window_rect(kWindow);
  ASSERT_TRUE(narrow);
  EXPECT_FLOAT_EQ(dialog_width(ui.frame, SidebarSide::Left, 420.0f), 200.0f);
  EXPECT_GT(narrow->height(), wide->height() + 60.0f) << "more lines at 200 points";
}

}  // namespace
}  // namespace tavrin
