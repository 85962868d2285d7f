// The interface pass without a GPU, driven by scripted pointer input: the tool bar's size and
// place, the pen panel beside it and its closing on an outside press, the dialog windows over
// the free screen, the toast's fade, and which presses belong to the interface.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/headless.h"
#include "ui/style.h"
#include "ui/tool_panels.h"
#include "interface/layout.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using test::Headless;

// Points of the tool bar at 1280 × 850: buttons of 26, the column's contents from (16, 16).
constexpr float kColumnX = 29.0f;
constexpr float kPenButtonY = 90.0f;     // after 📚, 👁 and a separator
constexpr float kFirstSlotY = 342.0f;    // the tool section's first small cell (16 high)
constexpr float kSlotPitch = 18.0f;

class Frame : public ::testing::Test {
 protected:
  Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();

  void settle(int n = 3) { gui.frames(ui, doc, n); }
};

TEST_F(Frame, ToolbarButtonSizeFollowsTheWindowHeight) {
  struct Case {
    float height;
    float button;
  };
  for (const Case& c : {Case{400, 24}, Case{850, 26}, Case{1200, 36}, Case{300, 24}}) {
    gui.resize(1280, c.height);
    settle();
    ASSERT_TRUE(ui.frame.toolbar_rect) << c.height;
    EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->width(), c.button + 12.0f) << c.height;
    EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->min_x, 10.0f);
    EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->min_y, 10.0f);
    // Exactly the available height, however long the column: a short window scrolls it.
    EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->height(), toolbar_available_height(c.height) + 12.0f) << c.height;
  }
  EXPECT_TRUE(ui.frame.screen_rect == (UiRect{0, 0, 1280, 300}));
}

TEST_F(Frame, ToolbarOnTheRightAndBesideTheScrollbar) {
  gui.settings.sidebar_side = SidebarSide::Right;
  settle();
  ASSERT_TRUE(ui.frame.toolbar_rect);
  EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->max_x, 1270.0f);
  gui.settings.sidebar_side = SidebarSide::Left;
  gui.page_form.continuous_layout = true;
  doc.append_page(Background::Grid5mm);
  settle();
  EXPECT_FLOAT_EQ(ui.frame.toolbar_rect->min_x, 38.0f);
}

TEST_F(Frame, SecondTapOnThePenOpensItsPanelBesideTheActiveSlot) {
  settle();
  gui.click(ui, doc, kColumnX, kPenButtonY);
  EXPECT_TRUE(ui.panels.pen_panel_open);
  EXPECT_TRUE(gui.actions.empty()) << "opening the panel pushes nothing";
  settle();
  ASSERT_TRUE(ui.frame.panel_rect);
  EXPECT_FLOAT_EQ(ui.frame.panel_rect->min_x, ui.frame.toolbar_rect->max_x + 8.0f);
  EXPECT_FLOAT_EQ(ui.frame.panel_rect->min_y, kFirstSlotY - 8.0f);  // level with the active pen slot
  EXPECT_FLOAT_EQ(ui.frame.panel_rect->width(), ui::kToolPanelWidth + 28.0f);

  // A press inside the panel or on the tool bar leaves it open; one on the canvas closes it.
  gui.click(ui, doc, ui.frame.panel_rect->max_x - 3.0f, ui.frame.panel_rect->max_y - 3.0f);
  EXPECT_TRUE(ui.panels.pen_panel_open);
  gui.click(ui, doc, kColumnX, 700.0f);
  EXPECT_TRUE(ui.panels.pen_panel_open);
  gui.move(ui, doc, 900.0f, 500.0f);
  gui.press(ui, doc);
  EXPECT_FALSE(ui.panels.pen_panel_open);
  gui.release(ui, doc);
  settle();
  EXPECT_FALSE(ui.frame.panel_rect);
}

TEST_F(Frame, FirstTapOnThePenChoosesTheTool) {
  ui.tools.tool = Tool::Eraser;
  settle();
  gui.click(ui, doc, kColumnX, kPenButtonY);
  EXPECT_EQ(ui.tools.tool, Tool::Pen);
  EXPECT_FALSE(ui.panels.pen_panel_open);
  EXPECT_EQ(test::action_names(gui.actions), (std::vector<std::string>{"SelectTool", "SetColor", "SetWidth"}));
}

TEST_F(Frame, AnotherPenSlotLoadsItsColourAndWidth) {
  settle();
  gui.click(ui, doc, kColumnX, kFirstSlotY + kSlotPitch);
  EXPECT_EQ(gui.settings.active_pen, 1u);
  EXPECT_TRUE(ui.settings_changed);  // the frame saves the choice
  EXPECT_EQ(ui.tools.pen_colour, pen_slot(gui.settings, 1).color);
  ASSERT_EQ(test::action_names(gui.actions), (std::vector<std::string>{"SetColor", "SetWidth"}));
  EXPECT_EQ(std::get<action::SetColor>(gui.actions[0]).colour, pen_slot(gui.settings, 1).color);
  // The active slot toggles the panel.
  gui.click(ui, doc, kColumnX, kFirstSlotY + kSlotPitch);
  EXPECT_TRUE(ui.panels.pen_panel_open);
  gui.click(ui, doc, kColumnX, kFirstSlotY + kSlotPitch);
  EXPECT_FALSE(ui.panels.pen_panel_open);
}

TEST_F(Frame, PanelWithoutItsButtonIsNotDrawnAndKeepsItsFlag) {
  ui.tools.read_only = true;  // the pen button and slots are hidden
  ui.panels.pen_panel_open = true;
  ui.panels.highlighter_panel_open = true;
  settle();
  EXPECT_FALSE(ui.frame.panel_rect);
  EXPECT_TRUE(ui.panels.pen_panel_open);
  ui.panels.pen_panel_open = false;
  ui.panels.text_colours_open = true;
  ui.panels.highlighter_panel_open = false;
  settle(1);
  EXPECT_FALSE(ui.panels.text_colours_open);
}

TEST_F(Frame, DialogWindowStandsOverTheFreeScreenAndTakesThePointer) {
  // A body as wide as it is given, standing in for the library's.
  gui.bodies.windows.library = [](float width, UiState&, ActionList&) { ImGui::Dummy(ImVec2(width, 0.0f)); };
  ui.windows.library_open = true;
  settle();
  ASSERT_TRUE(ui.frame.library_rect);
  const float inset = toolbar_inset(ui.frame, gui.settings.sidebar_side);
  EXPECT_FLOAT_EQ(inset, ui.frame.toolbar_rect->max_x + 10.0f);
  EXPECT_FLOAT_EQ(ui.frame.library_rect->min_y, 60.0f);
  EXPECT_NEAR((ui.frame.library_rect->min_x + ui.frame.library_rect->max_x) / 2.0f, 640.0f + inset / 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(ui.frame.library_rect->width(), dialog_width(ui.frame, gui.settings.sidebar_side, 420.0f) + 40.0f);
  const float cx = (ui.frame.library_rect->min_x + ui.frame.library_rect->max_x) / 2.0f;
  const float cy = (ui.frame.library_rect->min_y + ui.frame.library_rect->max_y) / 2.0f;
  EXPECT_TRUE(ui_wants_pointer(ui, cx, cy));

  // A window the hit test does not know (the file browser) still keeps presses off the canvas.
  ui.windows.library_open = false;
  ui.windows.file_browser = FileBrowser{"/tmp", FileBrowserMode::Pictures};
  settle();
  EXPECT_FALSE(ui.frame.library_rect);
  EXPECT_FALSE(hit_floating_panel(ui, cx, 75.0f));
  EXPECT_TRUE(ui_wants_pointer(ui, cx, 75.0f));
  ui.windows.file_browser.reset();
  settle();
  EXPECT_FALSE(ui_wants_pointer(ui, cx, 75.0f));
}

TEST_F(Frame, PressOnAWindowClosesThePanels) {
  settle();
  gui.click(ui, doc, kColumnX, kPenButtonY);
  ASSERT_TRUE(ui.panels.pen_panel_open);
  ui.windows.search_open = true;
  settle();
  ASSERT_TRUE(ui.frame.search_rect);
  gui.move(ui, doc, ui.frame.search_rect->max_x - 30.0f, ui.frame.search_rect->min_y + 10.0f);
  gui.press(ui, doc);
  EXPECT_FALSE(ui.panels.pen_panel_open);
}

TEST_F(Frame, ToastFadesAndGoes) {
  const ToastClock::time_point t0{std::chrono::seconds(1000)};
  set_toast(ui.overlays.toast, "Gespeichert", t0);
  gui.frames(ui, doc, 3, t0 + 1s);
  ASSERT_TRUE(ui.overlays.toast);
  const auto rect = gui.window_rect("##toast");
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->max_y, 850.0f - 35.0f);
  EXPECT_NEAR((rect->min_x + rect->max_x) / 2.0f, 640.0f, 0.5f);
  // Its time runs from its first frame, a second after it was set (a window still coming up).
  gui.frame(ui, doc, t0 + 4500ms);
  EXPECT_TRUE(ui.overlays.toast) << "the toast's time ran before it was first drawn";
  gui.frame(ui, doc, t0 + 5s);
  EXPECT_FALSE(ui.overlays.toast);
}

// The program draws a frame for an event and then more only while the windows' layout still
// changes. A toast whose text is replaced while it shows (the export's "running" toast by its
// outcome) must change the layout in that first frame, or its box keeps the old text's size on
// the screen, the new text cut off, until the fade starts.
TEST_F(Frame, AReplacedToastTextGetsTheFramesThatFitItsBox) {
  const ToastClock::time_point t0{std::chrono::seconds(1000)};
  const std::string long_text = "Gespeichert: /tmp/gui-test/Dokumente/Standard-Notizbuch.pdf";
  std::vector<float> last = ui::window_layout();
  int drawn = 0;
  const auto frames_while_settling = [&] {
    for (int i = 0; i < 10; ++i) {
      gui.frame(ui, doc, t0 + 1s);
      ++drawn;
      std::vector<float> layout = ui::window_layout();
      if (layout == last) return;
      last = std::move(layout);
    }
    ADD_FAILURE() << "the layout does not settle";
  };

  // The box of the long text shown on its own.
  set_toast(ui.overlays.toast, long_text, t0);
  frames_while_settling();
  const std::optional<UiRect> fitted = gui.window_rect("##toast");
  ASSERT_TRUE(fitted);
  ui.overlays.toast.reset();
  frames_while_settling();

  set_toast(ui.overlays.toast, "PDF-Export läuft…", t0);
  frames_while_settling();
  const std::optional<UiRect> short_box = gui.window_rect("##toast");
  ASSERT_TRUE(short_box);
  ASSERT_LT(short_box->width(), fitted->width());

  set_toast(ui.overlays.toast, long_text, t0 + 500ms);
  drawn = 0;
  frames_while_settling();
  EXPECT_GT(drawn, 1) << "no frame followed the one that took the new text";
  const std::optional<UiRect> replaced = gui.window_rect("##toast");
  ASSERT_TRUE(replaced);
  EXPECT_FLOAT_EQ(replaced->min_x, fitted->min_x);
  EXPECT_FLOAT_EQ(replaced->max_x, fitted->max_x);
  EXPECT_FLOAT_EQ(replaced->min_y, fitted->min_y);
  EXPECT_FLOAT_EQ(replaced->max_y, fitted->max_y);
}

TEST_F(Frame, TabStripOnlyWithTwoTabs) {
  gui.settings.open_tabs = {"a"};
  ui.library_view.active_notebook = "a";
  settle();
  EXPECT_FALSE(ui.frame.tab_strip_rect);
  gui.settings.open_tabs = {"a", "b"};
  settle();
  ASSERT_TRUE(ui.frame.tab_strip_rect);
  EXPECT_FLOAT_EQ(ui.frame.tab_strip_rect->min_x, ui.frame.toolbar_rect->max_x + 10.0f);
  EXPECT_FLOAT_EQ(ui.frame.tab_strip_rect->min_y, 10.0f);
  EXPECT_GE(ui.frame.tab_strip_rect->width(), 120.0f);
  EXPECT_TRUE(hit_floating_panel(ui, ui.frame.tab_strip_rect->min_x + 5, ui.frame.tab_strip_rect->min_y + 5));
}

// The characters beyond the atlas that a pass draws, in a toast and in a tab's title, are noted
// for the atlas, each once; what the atlas has is not.
TEST_F(Frame, CharactersBeyondTheAtlasInAToastAndATabAreNoted) {
  (void)ui::take_drawn_extra_chars();
  const ToastClock::time_point t0{std::chrono::seconds(1000)};
  set_toast(ui.overlays.toast, "'中文' importiert – שלום", t0);
  gui.settings.open_tabs = {"a", "b"};
  ui.library_view.active_notebook = "a";
  ui.library_view.active_title = "Grüße";
  LibraryEntry other;
  other.name = "b";
  other.title = "مرحبا";
  ui.library_view.library_entries = {other};
  gui.frames(ui, doc, 2, t0 + 1s);
  std::vector<char32_t> noted = ui::take_drawn_extra_chars();
  std::sort(noted.begin(), noted.end());
  // The Arabic title as drawn: its letters' joined forms (meem initial, reh final, hah and beh
  // medial, alef final).
  std::vector<char32_t> expected = {U'中', U'文', U'ש', U'ל', U'ו', U'ם', 0xFEE3, 0xFEAE, 0xFEA3, 0xFE92, 0xFE8E};
  std::erase_if(expected, [](char32_t c) { return !ui::atlas_lacks(c); });
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(noted, expected);
  EXPECT_TRUE(ui::take_drawn_extra_chars().empty()) << "taken once";
}

// A toast or a tab holding characters that the atlas in use lacks waits for the atlas that holds
// them (at most kGlyphWait), so its first frame shows them instead of boxes; a character that no
// face has is not waited for. Letters no other test here waits for, as the waits are kept.
TEST_F(Frame, AToastAndATabWaitForTheAtlasThatHoldsTheirCharacters) {
  (void)ui::take_drawn_extra_chars();
  // The width the strip's tabs and its + button take in their scrolling row.
  const auto tab_strip_width = [] {
    ImGuiWindow* strip = ImGui::FindWindowByName("##tab_strip");
    if (strip == nullptr || strip->DC.ChildWindows.empty()) return 0.0f;
    return strip->DC.ChildWindows[0]->ContentSize.x;
  };
  const ToastClock::time_point t0{std::chrono::seconds(3000)};
  gui.settings.open_tabs = {"a", "b"};
  ui.library_view.active_notebook = "a";
  ui.library_view.active_title = "Plain";
  LibraryEntry other;
  other.name = "b";
  other.title = "דהז";
  ui.library_view.library_entries = {other};
  gui.frames(ui, doc, 2, t0);
  const float without_tab = tab_strip_width();  // b's tab waits for its letters

  set_toast(ui.overlays.toast, "'אבג' importiert", t0);
  gui.frames(ui, doc, 2, t0 + 100ms);
  EXPECT_FALSE(gui.window_rect("##toast")) << "a toast whose letters are still to come is shown";

  // The next atlas, with what the passes noted.
  std::vector<char32_t> noted = ui::take_drawn_extra_chars();
  ImGuiIO& io = ImGui::GetIO();
  ui::build_ui_fonts(*io.Fonts, 1.0f, noted);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ASSERT_NE(ui::ui_font(13.0f)->FindGlyphNoFallback(U'\u05D0'), nullptr) << "no face here has Hebrew";
  gui.frames(ui, doc, 2, t0 + 200ms);
  EXPECT_TRUE(gui.window_rect("##toast")) << "the toast is not shown once its letters are there";
  EXPECT_GT(tab_strip_width(), without_tab + 20.0f) << "the tab is not shown once its letters are there";
  ASSERT_TRUE(ui.overlays.toast);
  EXPECT_EQ(ui.overlays.toast->shown_at, t0 + 200ms) << "its time starts when it can first be drawn";

  // Letters that do not come within the wait are shown as they are.
  const ToastClock::time_point t1 = t0 + 10s;
  set_toast(ui.overlays.toast, "'טיכ' importiert", t1);
  gui.frames(ui, doc, 2, t1);
  EXPECT_FALSE(gui.window_rect("##toast"));
  gui.frames(ui, doc, 2, t1 + 3s);  // the frame the toast's fade asks for
  EXPECT_FALSE(gui.window_rect("##toast"));
  gui.frames(ui, doc, 2, t1 + ui::kGlyphWait + 10ms);
  EXPECT_TRUE(gui.window_rect("##toast")) << "a toast waits beyond the wait";

  // A character that the atlas was built with, which no face has, keeps nothing back.
  noted.push_back(U'\U0010FFFD');
  ui::build_ui_fonts(*io.Fonts, 1.0f, noted);
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  set_toast(ui.overlays.toast, "'\U0010FFFD' importiert", t1 + 5s);
  gui.frames(ui, doc, 2, t1 + 5s);
  EXPECT_TRUE(gui.window_rect("##toast")) << "a toast waits for a letter no face has";
}

TEST_F(Frame, PendingActionsComeFirst) {
  ui.tools.tool = Tool::Eraser;
  settle();
  gui.move(ui, doc, kColumnX, kPenButtonY);
  gui.press(ui, doc);
  ui.pending_actions.push_back(action::Undo{});
  gui.release(ui, doc);
  EXPECT_EQ(test::action_names(gui.actions),
            (std::vector<std::string>{"Undo", "SelectTool", "SetColor", "SetWidth"}));
  EXPECT_TRUE(ui.pending_actions.empty());
}

// The colour palette alone, in a window of our own at the screen's corner.
class Palette : public ::testing::Test {
 protected:
  Headless gui{800, 600};
  std::vector<Rgb> saved;
  Rgba colour{0.5f, 0.5f, 0.5f, 0.5f};
  bool picker = false;
  bool changed = false;
  bool saved_changed = false;

  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("palette", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar();
    changed = ui::colour_palette(ui::pen_colour_presets(), saved, saved_changed, colour, picker) || changed;
    ImGui::End();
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
};

TEST_F(Palette, PresetKeepsTheAlphaAndSavedColoursComeAndGo) {
  frame();
  frame();
  click(15.0f + 38.0f, 15.0f);  // the second preset: 30 wide, 8 apart
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(colour[0], 0.15f);
  EXPECT_FLOAT_EQ(colour[2], 0.85f);
  EXPECT_FLOAT_EQ(colour[3], 0.5f);
  EXPECT_FALSE(saved_changed);
  // The add button stands first in the second row (30 + space 6 below the first).
  changed = false;
  click(20.0f, 30.0f + 6.0f + 10.0f);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_FALSE(changed) << "saving a colour does not change the edited one";
  EXPECT_TRUE(saved_changed) << "the saved colours changed";
  EXPECT_FLOAT_EQ(saved[0][0], 0.15f);
  // Now the saved colour is selected: the remove button stands after it.
  saved_changed = false;
  click(30.0f + 8.0f + 10.0f, 30.0f + 6.0f + 10.0f);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(saved_changed);
}

}  // namespace
}  // namespace tavrin
