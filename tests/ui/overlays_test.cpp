// The canvas overlays in a real interface pass with scripted pointer input: the context menu
// opens the comment editor, the editor saves trimmed text, markers open the comment's window and
// its buttons act, the ruler is moved and turned by its face and handle, and dragging the page
// scrollbar scrolls.
#include "ui/canvas_overlay.h"

#include <gtest/gtest.h>

#include <numbers>

#include "ui/headless.h"

namespace tavrin {
namespace {

constexpr float kMargin = 14.0f;     // the panel frame's inner margin, left and right
constexpr float kMarginTop = 12.0f;  // and top and bottom
constexpr float kButton = 36.0f;

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override { ui.frame.view_transform = ViewTransform{100, 0, 0.25f}; }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::FrameBodies bodies;
    bodies.overlays = [&](UiState& u, ActionList& a, const ui::FrameInputs& f) {
      ui::OverlayInputs in{doc, {}, std::nullopt, uint64_t{1765000000}, {}};
      in.continuous = f.page_form.continuous_layout;
      ui::draw_overlays(u, a, in);
    };
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, {}, nullptr, gui.page_form};
    ActionList a = ui::draw_ui(ui, gui.settings, in, bodies);
    ImGui::Render();
    for (UiAction& x : a) actions.push_back(std::move(x));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void move(float x, float y) {
    ImGui::GetIO().AddMousePosEvent(x, y);
    frame();
  }
  void button(bool down) {
    ImGui::GetIO().AddMouseButtonEvent(0, down);
    frame();
  }
  void click(float x, float y) {
    move(x, y);
    button(true);
    button(false);
  }
  UiRect rect(const std::string& name) {
    const std::optional<UiRect> r = gui.window_rect(name.c_str());
    EXPECT_TRUE(r) << name;
    return r.value_or(UiRect{});
  }
  // The middle of the bottom row of buttons of a panel, `x` points in from its left edge.
  std::pair<float, float> bottom_button(const UiRect& r, float x = 10.0f) {
    return {r.min_x + kMargin + x, r.max_y - kMarginTop - kButton / 2.0f};
  }
  void add_comment(uint64_t id, bool done) {
    Comment c;
    c.id = id;
    c.author = "Anna";
    c.x = 2000;  // on screen at (600, 400)
    c.y = 1600;
    c.text = "Hier fehlt ein Schritt";
    c.done = done;
    doc.pages[0].comments.push_back(c);
  }

  test::Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();
  ActionList actions;
};

TEST_F(Overlays, ContextMenuOpensTheEditorForItsPoint) {
  ui.overlays.context_menu = ContextMenu{600, 400, Vec2{2000, 1600}};
  frames(3);
  const UiRect menu = rect("##context_menu");
  EXPECT_FLOAT_EQ(menu.min_x, 600);
  const auto [x, y] = bottom_button(menu);
  click(x, y);
  EXPECT_FALSE(ui.overlays.context_menu);
  ASSERT_TRUE(ui.overlays.pending_comment);
  EXPECT_FALSE(ui.overlays.pending_comment->is_edit);
  EXPECT_EQ(ui.overlays.pending_comment->page_id, doc.current_page().id);
  EXPECT_EQ(ui.overlays.pending_comment->page_point.x, 2000);
  EXPECT_TRUE(actions.empty());

  // "📋  Einfügen" pastes at the menu's point.
  ui.overlays.pending_comment.reset();
  ui.overlays.context_menu = ContextMenu{600, 400, Vec2{2000, 1600}};
  frames(3);
  click(menu.min_x + kMargin + 10, menu.min_y + kMarginTop + kButton / 2);
  ASSERT_EQ(test::action_names(actions), std::vector<std::string>{"PasteAt"});
  EXPECT_FALSE(ui.overlays.context_menu);
}

TEST_F(Overlays, ContextMenuClosesOnAPressOutsideOrEscape) {
  ui.overlays.context_menu = ContextMenu{600, 400, Vec2{}};
  frames(3);
  click(300, 700);
  EXPECT_FALSE(ui.overlays.context_menu);
  ui.overlays.context_menu = ContextMenu{600, 400, Vec2{}};
  frames(3);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  frame();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  frame();
  EXPECT_FALSE(ui.overlays.context_menu);
  EXPECT_TRUE(actions.empty());
}

TEST_F(Overlays, EditorSavesTrimmedTextOnly) {
  const uint64_t page_id = doc.current_page().id;
  ui.overlays.pending_comment = PendingComment{false, 0, " \n  ", page_id, Vec2{2000, 1600}};
  frames(3);
  const UiRect editor = rect("##comment_editor");
  EXPECT_FLOAT_EQ(editor.min_x, 608);  // 8 right of and below the point on screen
  EXPECT_FLOAT_EQ(editor.min_y, 408);
  const auto [x, y] = bottom_button(editor);
  click(x, y);
  EXPECT_TRUE(actions.empty()) << "saved blank text";
  ASSERT_TRUE(ui.overlays.pending_comment);

  ui.overlays.pending_comment->text = "  Hier fehlt ein Schritt\n";
  frames(2);
  click(x, y);
  ASSERT_EQ(actions.size(), 1u);
  const auto* add = std::get_if<action::AddComment>(&actions[0]);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text, "Hier fehlt ein Schritt");
  EXPECT_EQ(add->page_id, page_id);
  EXPECT_EQ(add->position.y, 1600);
  EXPECT_FALSE(ui.overlays.pending_comment);

  // A change keeps the comment's id.
  actions.clear();
  ui.overlays.pending_comment = PendingComment{true, 77, "Zwei Schritte ", page_id, Vec2{2000, 1600}};
  frames(3);
  click(x, y);
  ASSERT_EQ(actions.size(), 1u);
  const auto* edit = std::get_if<action::EditComment>(&actions[0]);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->comment_id, 77u);
  EXPECT_EQ(edit->text, "Zwei Schritte");
}

TEST_F(Overlays, MarkerTogglesTheWindowWhoseButtonsAct) {
  add_comment(5, false);
  frames(3);
  const UiRect marker = rect("##comment_" + std::to_string(doc.current_page().id) + "_5");
  EXPECT_FLOAT_EQ(marker.min_x, 600);
  EXPECT_FLOAT_EQ(marker.max_y, 400);  // its bottom-left corner on the comment's point
  const float mx = marker.min_x + 8;
  const float my = marker.max_y - 8;
  click(mx, my);
  ASSERT_TRUE(ui.overlays.open_comment);
  frames(2);
  click(mx, my);
  EXPECT_FALSE(ui.overlays.open_comment) << "a second click closes the window";

  click(mx, my);
  frames(2);
  const UiRect window = rect("##comment_window");
  EXPECT_FLOAT_EQ(window.min_x, marker.max_x + 6);
  const auto [x, y] = bottom_button(window);
  click(x, y);
  ASSERT_EQ(actions.size(), 1u);
  const auto* done = std::get_if<action::SetCommentDone>(&actions[0]);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->comment_id, 5u);
  EXPECT_TRUE(done->done);
  EXPECT_FALSE(ui.overlays.open_comment);

  // A press elsewhere closes the window without acting.
  actions.clear();
  click(mx, my);
  frames(2);
  click(1000, 700);
  EXPECT_FALSE(ui.overlays.open_comment);
  EXPECT_TRUE(actions.empty());
}

TEST_F(Overlays, DoneCommentReopens) {
  add_comment(6, true);
  frames(3);
  const UiRect marker = rect("##comment_" + std::to_string(doc.current_page().id) + "_6");
  click(marker.min_x + 8, marker.max_y - 8);
  frames(2);
  const auto [x, y] = bottom_button(rect("##comment_window"));
  click(x, y);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_FALSE(std::get<action::SetCommentDone>(actions[0]).done);
}

TEST_F(Overlays, RulerMovesByItsFaceAndTurnsByItsHandle) {
  ui.overlays.ruler = UiRuler{2000, 1600, 0};  // centre on screen at (600, 400)
  frames(2);
  move(640, 410);  // on the face, 40 along and 10 points across
  button(true);
  EXPECT_EQ(ui.overlays.ruler_drag, RulerDrag::Move);
  move(640, 460);
  EXPECT_FLOAT_EQ(ui.overlays.ruler->centre_y, 1800);
  EXPECT_FLOAT_EQ(ui.overlays.ruler->centre_x, 2000);
  button(false);
  EXPECT_EQ(ui.overlays.ruler_drag, RulerDrag::None);

  // The handle, 1172 units along the axis, turns it; a quarter turn below the centre.
  const float hx = 100 + (2000 + 1172) * 0.25f;
  const float cy = 1800 * 0.25f;
  move(hx, cy);
  button(true);
  EXPECT_EQ(ui.overlays.ruler_drag, RulerDrag::Rotate);
  move(600, cy + 200);
  EXPECT_NEAR(ui.overlays.ruler->angle, std::numbers::pi_v<float> / 2, 1e-4);
  button(false);
  EXPECT_TRUE(actions.empty());

  // Off the face and the handle a press takes nothing along.
  move(700, 700);
  button(true);
  move(750, 720);
  button(false);
  EXPECT_NEAR(ui.overlays.ruler->angle, std::numbers::pi_v<float> / 2, 1e-4);
  EXPECT_FLOAT_EQ(ui.overlays.ruler->centre_y, 1800);
}

TEST_F(Overlays, TheRulerTakesTheMotionThatComesWithTheRelease) {
  ui.overlays.ruler = UiRuler{2000, 1600, 0};
  frames(2);
  move(640, 410);
  button(true);
  // A slow frame: the last stretch of the drag and the release reach the toolkit together.
  ImGui::GetIO().AddMousePosEvent(640, 460);
  button(false);
  EXPECT_EQ(ui.overlays.ruler_drag, RulerDrag::None);
  EXPECT_FLOAT_EQ(ui.overlays.ruler->centre_y, 1800);
}

// In a long continuous notebook the markers of the pages on screen are drawn, wherever in the
// stack they are, and those of the pages off screen are not.
TEST_F(Overlays, MarkersOfPagesFarDownTheStackShowWhenScrolledTo) {
  gui.page_form.continuous_layout = true;
  add_comment(5, false);
  for (uint64_t id = 2; id <= 40; ++id) {
    Page p = doc.pages[0];
    p.id = id;
    doc.pages.push_back(std::move(p));
  }
  ui.frame.view_transform = ViewTransform{100, -29 * 2970.0f * 0.25f, 0.25f};  // page 30 at the top
  frames(3);
  const UiRect marker = rect("##comment_30_5");
  EXPECT_FLOAT_EQ(marker.min_x, 600);
  EXPECT_FLOAT_EQ(marker.max_y, 400);
  EXPECT_FALSE(gui.window_rect("##comment_1_5")) << "the first page is far above";
  EXPECT_FALSE(gui.window_rect("##comment_33_5")) << "three pages down is below the screen";
}

TEST_F(Overlays, ScrollbarDragScrollsTheContinuousStack) {
  gui.page_form.continuous_layout = true;
  doc.pages.push_back(doc.pages[0]);
  doc.pages.push_back(doc.pages[0]);
  frames(3);
  const UiRect track = rect("##page_scrollbar");
  EXPECT_FLOAT_EQ(track.min_x, 0);
  EXPECT_FLOAT_EQ(track.max_x, 28);
  move(14, 40);
  button(true);
  EXPECT_TRUE(ui.overlays.scrollbar_grab);
  move(14, 849);
  ASSERT_FALSE(actions.empty());
  const auto* scroll = std::get_if<action::ScrollTo>(&actions.back());
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->y, 3 * 2970.0f) << "dragged to the end: the bottom of the stack";
  button(false);
  EXPECT_FALSE(ui.overlays.scrollbar_grab);
}

// The editor takes the keyboard as it opens, also for a change, whose field already holds the
// comment's text; typed keys then go to it, not to the shortcuts.
TEST_F(Overlays, TheEditorTakesTheKeyboardAsItOpens) {
  const uint64_t page_id = doc.current_page().id;
  for (const bool is_edit : {false, true}) {
    SCOPED_TRACE(is_edit ? "change" : "new");
    frames(2);
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
    ui.overlays.pending_comment =
        PendingComment{is_edit, 77, is_edit ? "Hier fehlt ein Schritt" : "", page_id, Vec2{2000, 1600}};
    frames(4);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    ui.overlays.pending_comment.reset();
  }
}

}  // namespace
}  // namespace tavrin
