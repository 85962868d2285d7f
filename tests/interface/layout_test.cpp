// Placement of the tool bar, tab strip, panels and dialog windows; the choice of the tool panel;
// closing on an outside press; the hit test that keeps presses on the interface off the canvas;
// the overlay reset and the ruler toggle.
#include "interface/layout.h"

#include "editing/page_actions.h"
#include "editing/selection.h"
#include "support/plain_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

// The available height is the window height less 32, but at least 120. A button of size b needs (b
// + 2) × 28, or × 26 in continuous mode, and the largest size that fits is taken.
TEST(ToolbarLayout, ButtonSizeByWindowHeight) {
  struct Case {
    float screen_height;
    bool continuous;
    float available;
    float button;
  };
  // At 1208 the room is exactly the 1176 that size 40 needs, so an exact fit counts. Size 24 is
  // the floor: it is used at 268 although it would need 26 × 28 = 728.
  const Case cases[] = {
      {400, false, 368, 24},   // 26 would need 28 × 28 = 784
      {1200, false, 1168, 36},  // 40 needs 42 × 28 = 1176
      {100, false, 120, 24},   // the floor of the available height
      {300, false, 268, 24},
      {850, false, 818, 26},   // 28 needs 30 × 28 = 840
      {850, true, 818, 28},    // 19 slots: 30 needs 32 × 26 = 832
      {1208, false, 1176, 40},
  };
  for (const Case& c : cases) {
    const float a = toolbar_available_height(c.screen_height);
    EXPECT_EQ(a, c.available) << c.screen_height;
    EXPECT_EQ(toolbar_button_size(a, toolbar_slots(c.continuous)), c.button) << c.screen_height;
  }
}

// The scrollbar takes 28 more points, and only in continuous mode with more than one page; five
// pages in the other mode keep the plain 10.
TEST(ToolbarLayout, EdgeOffsetMakesRoomForThePageScrollbar) {
  EXPECT_EQ(toolbar_edge_offset(true, 1), 10.0f);
  EXPECT_EQ(toolbar_edge_offset(true, 2), 38.0f);
  EXPECT_EQ(toolbar_edge_offset(false, 5), 10.0f);
  const ToolbarLayout l = toolbar_layout(UiRect{0, 0, 1000, 400}, false, 1);
  // The column is one button wide plus 12 and as high as the available room plus 12: 400 − 32 + 12
  // = 380.
  EXPECT_EQ(l.width, 24.0f + 12.0f);
  EXPECT_EQ(l.height, 368.0f + 12.0f);
}

// Sets just the two rectangles the placement functions read; the rest of the state keeps its
// defaults.
UiState with_toolbar(UiRect toolbar, UiRect screen) {
  UiState ui;
  ui.frame.toolbar_rect = toolbar;
  ui.frame.screen_rect = screen;
  return ui;
}

constexpr SidebarSide kLeft = SidebarSide::Left;
constexpr SidebarSide kRight = SidebarSide::Right;

// The inset is the room from the screen edge to the toolbar's far side plus 10: 70 + 10 on the
// left, 1000 − 930 + 10 on the right. Dialogs move by half of it, which centres them in the free
// part, with a negative sign for a toolbar on the right.
TEST(DialogPlacement, InsetWidthAndOffset) {
  const UiState left = with_toolbar({10, 10, 70, 500}, {0, 0, 1000, 800});
  EXPECT_EQ(toolbar_inset(left.frame, kLeft), 80.0f);
  EXPECT_EQ(dialog_offset_x(left.frame, kLeft), 40.0f);
  EXPECT_EQ(dialog_width(left.frame, kLeft, 420.0f), 420.0f);  // 860 > 420

  const UiState narrow = with_toolbar({10, 10, 70, 500}, {0, 0, 300, 800});
  // The limit is 300 − 80 − 60 = 160. It cuts 420 down to 160, then the floor of 200 raises it.
  EXPECT_EQ(dialog_width(narrow.frame, kLeft, 420.0f), 200.0f);
  EXPECT_EQ(dialog_width(narrow.frame, kLeft, 150.0f), 200.0f);  // the limit first, then the floor

  const UiState right = with_toolbar({930, 10, 990, 500}, {0, 0, 1000, 800});
  EXPECT_EQ(toolbar_inset(right.frame, kRight), 80.0f);
  EXPECT_EQ(dialog_offset_x(right.frame, kRight), -40.0f);

  UiState none;
  none.frame.screen_rect = {0, 0, 1000, 800};
  EXPECT_EQ(toolbar_inset(none.frame, kLeft), 0.0f);
  // With a screen of no width the distance to its edge means nothing, so the toolbar's own width
  // stands in: 60 + 20.
  const UiState no_width = with_toolbar({10, 10, 70, 500}, {0, 0, 0, 800});
  EXPECT_EQ(toolbar_inset(no_width.frame, kLeft), 80.0f);  // its width + 20
}

// The strip starts 10 beside the toolbar and ends 10 before the other screen edge: 1000 − 80 − 10
// = 910. With a toolbar on the right it starts at 10 and ends at 920.
TEST(TabStripPlacement, BesideTheToolbarAndAtLeast120Wide) {
  const TabStripPlacement left = tab_strip_placement({10, 10, 70, 500}, {0, 0, 1000, 800}, false);
  EXPECT_EQ(left.left, 80.0f);
  EXPECT_EQ(left.top, 10.0f);
  EXPECT_EQ(left.width, 910.0f);
  const TabStripPlacement right = tab_strip_placement({930, 10, 990, 500}, {0, 0, 1000, 800}, true);
  EXPECT_EQ(right.left, 10.0f);
  EXPECT_EQ(right.width, 910.0f);
  // Only 150 − 80 − 10 = 60 points are free here, so the minimum width applies and the strip runs
  // past the screen edge.
  EXPECT_EQ(tab_strip_placement({10, 10, 70, 500}, {0, 0, 150, 800}, false).width, 120.0f);
}

// The gap to the toolbar is 8. The edge flags say which side of the panel x and y stand for: in
// the second case 922 is its right edge and 440, the button's lower end, its bottom edge, so it
// grows left and upward.
TEST(PanelPlacement, BesideTheToolbarLevelWithTheButton) {
  const PanelPlacement p = panel_placement({10, 10, 70, 500}, {16, 100, 64, 140}, false, false);
  EXPECT_EQ(p.x, 78.0f);
  EXPECT_EQ(p.y, 100.0f);
  EXPECT_FALSE(p.right_edge);
  const PanelPlacement up = panel_placement({930, 10, 990, 500}, {936, 400, 984, 440}, true, true);
  EXPECT_EQ(up.x, 922.0f);
  EXPECT_EQ(up.y, 440.0f);
  EXPECT_TRUE(up.right_edge);
  EXPECT_TRUE(up.bottom_edge);
}

TEST(ToolPanelChoice, FirstOpenRowDecides) {
  // Only whether an anchor is present matters in this test, so the buttons share one rectangle.
  const UiRect r{0, 0, 10, 10};
  ToolbarAnchors all{r, r, r, r, r, r, r};
  UiState ui;
  ui.panels.pen_panel_open = true;
  ui.panels.highlighter_panel_open = true;
  EXPECT_EQ(choose_tool_panel(ui, all).panel, ToolPanel::Pen);

  // The pen row holds without its button: nothing is drawn, the highlighter does not step in.
  ToolbarAnchors no_pen = all;
  no_pen.pen.reset();
  EXPECT_EQ(choose_tool_panel(ui, no_pen).panel, ToolPanel::None);

  // The eraser panel only with the eraser tool; otherwise later rows may show.
  UiState eraser;
  eraser.panels.eraser_panel_open = true;
  eraser.panels.highlighter_panel_open = true;
  eraser.tools.tool = Tool::Pen;
  EXPECT_EQ(choose_tool_panel(eraser, all).panel, ToolPanel::Highlighter);
  eraser.tools.tool = Tool::Eraser;
  EXPECT_EQ(choose_tool_panel(eraser, all).panel, ToolPanel::Eraser);

  // The text colour flag without its button is cleared.
  UiState text;
  text.panels.text_colours_open = true;
  ToolbarAnchors no_text = all;
  no_text.text_colour.reset();
  // The choice names the panel and, apart from that, says whether the flag has to go. With the
  // button present the same open flag stays.
  const ToolPanelChoice c = choose_tool_panel(text, no_text);
  EXPECT_EQ(c.panel, ToolPanel::None);
  EXPECT_TRUE(c.clear_text_colours);
  EXPECT_FALSE(choose_tool_panel(text, all).clear_text_colours);
}

TEST(OutsidePress, ClosesAllSevenPanelsButNotOnToolbarOrPanel) {
  UiState ui = with_toolbar({10, 10, 70, 500}, {0, 0, 1000, 800});
  // The borders belong to the panel: a press at exactly (420, 600) is still inside.
  ui.frame.panel_rect = UiRect{78, 100, 420, 600};
  // Sets the seven flags that one outside press has to clear together.
  auto open_all = [&] {
    ui.panels.pages_panel_open = ui.panels.pen_panel_open = ui.panels.eraser_panel_open = ui.panels.highlighter_panel_open = true;
    ui.panels.text_colours_open = ui.panels.stamps_panel_open = ui.panels.more_open = true;
  };
  open_all();
  EXPECT_FALSE(close_panels_on_outside_press(ui, true, std::make_pair(420.0f, 600.0f)));  // the panel's border
  EXPECT_FALSE(close_panels_on_outside_press(ui, true, std::make_pair(10.0f, 10.0f)));    // the toolbar's corner
  EXPECT_FALSE(close_panels_on_outside_press(ui, false, std::make_pair(800.0f, 400.0f)));  // no press
  EXPECT_FALSE(close_panels_on_outside_press(ui, true, std::nullopt));                    // position unknown
  // The four calls above must leave the state alone, as the closing press below needs something
  // still open to prove itself on.
  EXPECT_TRUE(any_floating_panel_open(ui));
  EXPECT_TRUE(close_panels_on_outside_press(ui, true, std::make_pair(800.0f, 400.0f)));
  // One flag left open would be enough to make this true, so false means that the seven are shut.
  EXPECT_FALSE(any_floating_panel_open(ui));
}

// The corners have a radius of 14, hence the limit 14² = 196 for the squared distance from a
// corner's centre. For (4, 4) the centre is (14, 14): 10² + 10² = 200, just outside. Away from the
// corners the plain rectangle counts, with its border.
TEST(HitFloatingPanel, RoundedToolbarCorners) {
  UiState ui = with_toolbar({0, 0, 60, 400}, {0, 0, 1000, 800});
  EXPECT_FALSE(hit_floating_panel(ui, 1, 1));  // 338 > 196
  EXPECT_FALSE(hit_floating_panel(ui, 4, 4));  // 200 > 196
  EXPECT_TRUE(hit_floating_panel(ui, 5, 5));   // 162
  EXPECT_TRUE(hit_floating_panel(ui, 0, 200));
  EXPECT_TRUE(hit_floating_panel(ui, 55, 395));  // 81 + 81 ≤ 196 from (46, 386)
  // From the centre (46, 386) this is 13² + 9² = 250, so the point lies in the cut-off corner
  // although it is inside the rectangle.
  EXPECT_FALSE(hit_floating_panel(ui, 59, 395));
  EXPECT_FALSE(hit_floating_panel(ui, 61, 200));
}

TEST(HitFloatingPanel, ContextMenuRulerAndWindows) {
  UiState ui;
  EXPECT_FALSE(hit_floating_panel(ui, 500, 500));
  // An open context menu claims every position, even one off the screen, so the press that
  // dismisses it cannot draw on the canvas.
  ui.overlays.context_menu = ContextMenu{};
  EXPECT_TRUE(hit_floating_panel(ui, 5000, -3));
  ui.overlays.context_menu.reset();

  // A ruler being dragged keeps the pointer wherever it goes, since a fast movement can leave the
  // ruler's outline.
  ui.overlays.ruler_drag = RulerDrag::Rotate;
  EXPECT_TRUE(hit_floating_panel(ui, 5000, -3));
  ui.overlays.ruler_drag = RulerDrag::None;

  // The ruler is stored in page units, so without a view transform it has no place on the screen
  // and cannot be hit.
  ui.overlays.ruler = UiRuler{1050, 1485, 0};
  EXPECT_FALSE(hit_floating_panel(ui, 2222, 1485));  // no view transform yet
  // With no offset and scale 1, page and screen positions are the same. The body then reaches 1300
  // to the right of its centre, end included: 1050 + 1300 = 2350.
  ui.frame.view_transform = ViewTransform{0, 0, 1};
  EXPECT_TRUE(hit_floating_panel(ui, 2222, 1485));  // the handle
  EXPECT_TRUE(hit_floating_panel(ui, 2350, 1485));  // the body's end
  EXPECT_FALSE(hit_floating_panel(ui, 2351, 1485));
  EXPECT_FALSE(hit_floating_panel(ui, 1050, 1586));
  // A position that is not a number hits nothing.
  EXPECT_FALSE(hit_floating_panel(ui, NAN, 1485));
  ui.overlays.ruler.reset();

  // A rectangle from an earlier frame can outlive its window, so library and search count only
  // while their open flag is set.
  ui.frame.library_rect = UiRect{100, 100, 300, 300};
  EXPECT_FALSE(hit_floating_panel(ui, 200, 200));  // the window is closed
  ui.windows.library_open = true;
  EXPECT_TRUE(hit_floating_panel(ui, 200, 200));
  ui.frame.search_rect = UiRect{400, 100, 500, 300};
  EXPECT_FALSE(hit_floating_panel(ui, 450, 200));
  ui.windows.search_open = true;
  EXPECT_TRUE(hit_floating_panel(ui, 450, 200));
  // Tab strip and panel need no flag here: their rectangle alone decides. Both points lie on a
  // border, which counts as inside.
  ui.frame.tab_strip_rect = UiRect{80, 10, 900, 40};
  EXPECT_TRUE(hit_floating_panel(ui, 600, 40));
  ui.frame.panel_rect = UiRect{700, 500, 800, 600};
  EXPECT_TRUE(hit_floating_panel(ui, 700, 600));
}

// Goes beyond the hit test: windows drawn in the last frame count, and a held widget keeps the
// pointer at any position.
TEST(UiWantsPointer, AnyWindowOfTheLastFrameOrAHeldWidget) {
  UiState ui = with_toolbar({0, 0, 60, 400}, {0, 0, 1000, 800});
  EXPECT_TRUE(ui_wants_pointer(ui, 30, 200));
  EXPECT_FALSE(ui_wants_pointer(ui, 500, 300));
  // A dialog (not part of the hit test) drawn in the last frame.
  ui.frame.drawn_windows = {UiRect{400, 60, 820, 500}};
  EXPECT_TRUE(ui_wants_pointer(ui, 500, 300));
  EXPECT_FALSE(ui_wants_pointer(ui, 900, 700));
  // A slider dragged off its window still belongs to the interface.
  ui.frame.pointer_held_by_ui = true;
  EXPECT_TRUE(ui_wants_pointer(ui, 900, 700));
}

TEST(ResetOverlayState, ClosesTransientThingsOnly) {
  UiState ui;
  // Everything is opened first, so a flag the reset misses fails below instead of passing by its
  // default.
  ui.panels.confirm_delete_page = ui.panels.text_colours_open = ui.panels.more_open = ui.windows.update_centre_open = true;
  ui.panels.pages_panel_open = ui.panels.pen_panel_open = ui.panels.eraser_panel_open = ui.panels.highlighter_panel_open = true;
  ui.panels.stamps_panel_open = ui.windows.library_open = ui.windows.search_open = true;
  ui.overlays.context_menu = ContextMenu{};
  ui.windows.file_browser = FileBrowser{"/tmp", FileBrowserMode::Pdf};
  ui.windows.pending_pdf_drop = std::filesystem::path("/tmp/a.pdf");
  ui.windows.share_target = "nb";
  ui.overlays.pending_comment = PendingComment{};
  ui.overlays.open_comment = OpenComment{};
  ui.overlays.ruler = UiRuler{};
  ui.overlays.toast = Toast{"x", {}};
  ui.panels.colour_picker_open = true;
  ui.tools.tool = Tool::Eraser;
  ui.windows.quit_dialog = AutosaveError{};
  reset_overlay_state(ui);
  // Joined with ||, so a single survivor fails the check; the things that must stay are joined
  // with && for the same reason.
  EXPECT_FALSE(ui.panels.confirm_delete_page || ui.panels.text_colours_open || ui.panels.more_open || ui.windows.update_centre_open);
  EXPECT_FALSE(ui.panels.pages_panel_open || ui.panels.pen_panel_open || ui.panels.eraser_panel_open || ui.panels.highlighter_panel_open);
  EXPECT_FALSE(ui.panels.stamps_panel_open || ui.windows.library_open || ui.windows.search_open);
  EXPECT_FALSE(ui.overlays.context_menu || ui.windows.file_browser || ui.windows.pending_pdf_drop || ui.windows.share_target);
  EXPECT_FALSE(ui.overlays.pending_comment || ui.overlays.open_comment);
  // Ruler, toast, quit dialog, colour picker and the chosen tool are no passing overlays and must
  // survive the reset.
  EXPECT_TRUE(ui.overlays.ruler && ui.overlays.toast && ui.windows.quit_dialog);
  EXPECT_TRUE(ui.panels.colour_picker_open);
  EXPECT_EQ(ui.tools.tool, Tool::Eraser);
}

// The toolbar takes 70 + 10 = 80 points on the left, so the middle of the free part is 500 + 40 =
// 540. The height is not affected: 800 / 2.
TEST(ToggleRuler, CentresInTheFreeScreenAndTogglesBack) {
  UiState ui = with_toolbar({0, 0, 70, 400}, {0, 0, 1000, 800});
  ui.frame.view_transform = ViewTransform{0, 0, 1};
  // A drag left over from before must end, or the new ruler would claim the pointer at once.
  ui.overlays.ruler_drag = RulerDrag::Move;
  toggle_ruler(ui, kLeft);
  ASSERT_TRUE(ui.overlays.ruler);
  EXPECT_EQ(ui.overlays.ruler->centre_x, 540.0f);
  EXPECT_EQ(ui.overlays.ruler->centre_y, 400.0f);
  EXPECT_EQ(ui.overlays.ruler_drag, RulerDrag::None);
  // Turning the ruler off discards it with its angle; turning it on again makes a level one.
  ui.overlays.ruler->angle = 1.0f;
  toggle_ruler(ui, kLeft);
  EXPECT_FALSE(ui.overlays.ruler);
  toggle_ruler(ui, kLeft);
  ASSERT_TRUE(ui.overlays.ruler);
  EXPECT_EQ(ui.overlays.ruler->angle, 0.0f);

  // Without a screen or view transform there is nothing to centre in, so a fixed page position is
  // used.
  UiState bare;
  toggle_ruler(bare, kLeft);
  ASSERT_TRUE(bare.overlays.ruler);
  EXPECT_EQ(bare.overlays.ruler->centre_x, 1050.0f);
  EXPECT_EQ(bare.overlays.ruler->centre_y, 1485.0f);

  UiState right = with_toolbar({930, 0, 1000, 400}, {0, 0, 1000, 800});
  right.frame.view_transform = ViewTransform{100, 0, 2};
  toggle_ruler(right, kRight);
  // The middle of the free part, 460, is turned into page units by taking off the view's offset
  // and dividing by its scale: 360 / 2 = 180.
  EXPECT_EQ(right.overlays.ruler->centre_x, (500.0f - 40.0f - 100.0f) / 2.0f);
}

// A stroke whose box starts at (x, y).
Stroke stroke_at(float x, float y) {
  Stroke s;
  s.bbox = {x, y, x + 50.0f, y + 50.0f};
  return s;
}

TEST(SidePanelInsets, FromTheToolbarColumnOnItsSide) {
  struct Case {
    UiRect screen;
    std::optional<UiRect> toolbar;
    bool right;
    SideInsets expected;  // at scale 2
  };
  const Case cases[] = {
      {{0, 0, 1280, 850}, UiRect{10, 10, 50, 840}, false, {120, 0}},     // (50 − 0 + 10) × 2
      {{0, 0, 1280, 850}, UiRect{1230, 10, 1270, 840}, true, {0, 120}},  // (1280 − 1230 + 10) × 2
      {{0, 0, 0, 0}, UiRect{10, 10, 50, 840}, false, {120, 0}},          // empty screen: (width + 20) × 2
      {{0, 0, 1280, 850}, std::nullopt, false, {0, 0}},                  // no panel
  };
  for (const Case& c : cases) {
    UiState ui;
    ui.frame.screen_rect = c.screen;
    ui.frame.toolbar_rect = c.toolbar;
    // The insets are in pixels while the rectangles are in points, hence the scale factor 2.
    EXPECT_EQ(side_panel_insets(ui.frame, c.right ? kRight : kLeft, 2.0f), c.expected) << c.right << " " << c.toolbar.has_value();
  }
  Viewport view;
  // A change of half a pixel on either side counts, a smaller one does not, so rounding alone does
  // not move the pages.
  view.inset_left = 120.0f;
  EXPECT_FALSE(insets_changed(view, {120.4f, 0.0f}));
  EXPECT_TRUE(insets_changed(view, {120.5f, 0.0f}));
  EXPECT_TRUE(insets_changed(view, {120.0f, 0.5f}));
}

// A second page brings the page scrollbar and moves the column over its strip: the room the
// canvas leaves beside the column stays the same, so the pages do not move under the pen.
TEST(SidePanelInsets, TheCanvasRoomStaysWhenASecondPageBringsTheScrollbar) {
  const UiRect screen{0, 0, 1280, 850};
  for (const bool right : {false, true}) {
    for (const bool continuous : {true, false}) {
      std::vector<SideInsets> by_count;
      for (const size_t pages : {size_t(1), size_t(2), size_t(7)}) {
        // The column where the frame places it for this many pages.
        const ToolbarLayout l = toolbar_layout(screen, continuous, pages);
        // Mirrors the placement for each side: the offset is measured from the screen edge the
        // column stands at.
        const float left = right ? screen.max_x - l.edge_offset - l.width : screen.min_x + l.edge_offset;
        UiState ui;
        ui.frame.screen_rect = screen;
        ui.frame.toolbar_rect = UiRect{left, 10, left + l.width, 10 + l.height};
        // In continuous mode the column's far side moves from 10 + width to 38 + width with the
        // second page. The page count is passed along so that the result can stay the same all the
        // same.
        by_count.push_back(side_panel_insets(ui.frame, right ? kRight : kLeft, 2.0f, continuous, pages));
      }
      EXPECT_EQ(by_count[0], by_count[1]) << "right " << right << ", continuous " << continuous;
      EXPECT_EQ(by_count[1], by_count[2]) << "right " << right << ", continuous " << continuous;
      // The column's own room and its gap are kept free in every case.
      const float kept = right ? by_count[0].right : by_count[0].left;
      // The bound takes the two-page offset even though kept comes from the one-page case: in
      // continuous mode at least 2 × (38 + 10) = 96 pixels must already be free then.
      EXPECT_GE(kept, 2.0f * (toolbar_layout(screen, continuous, 2).edge_offset + 10.0f)) << right << continuous;
    }
  }
}

TEST(UiSnapshots, CanvasMappingSelectionAndRestorablePage) {
  // Fit zoom 0.5 times user zoom 2 gives 1 pixel per page unit. At 2 pixels per point the offsets
  // become (10 + 100) / 2 = 55 and (20 + 40) / 2 = 30, and the scale 0.5.
  CanvasView v = test::plain_view(1000, 800, 0.5f, {100, 40}, kA4Extent);
  v.viewport.user_zoom = 2.0f;
  v.viewport.scroll = {10, 20};
  const ViewTransform t = page_to_points(v.viewport, 2.0f);
  EXPECT_FLOAT_EQ(t.offset_x, (10.0f * 1.0f + 100.0f) / 2.0f);
  EXPECT_FLOAT_EQ(t.offset_y, (20.0f * 1.0f + 40.0f) / 2.0f);
  EXPECT_FLOAT_EQ(t.scale, 0.5f);

  std::vector<Stroke> strokes = {stroke_at(0, 0)};
  strokes[0].id = 7;
  const std::vector<uint64_t> none;
  const std::vector<uint64_t> on = {9, 7};
  const std::vector<uint64_t> off = {9};
  // Three answers: empty when nothing is selected, true when one selected id is among the page's
  // strokes, false when the selection lies elsewhere. Id 9 is on no stroke here, but 7 is enough.
  EXPECT_EQ(selection_on_page(none, strokes), std::nullopt);
  EXPECT_EQ(selection_on_page(on, strokes), true);
  EXPECT_EQ(selection_on_page(off, strokes), false);

  // The stored index counts from 0 and the number shown from 1, so 3 becomes 4. A page deleted
  // from another notebook is not offered.
  std::optional<DeletedPage> deleted = DeletedPage{"book-a", 3, Page{}};
  EXPECT_EQ(restorable_page_number(deleted, "book-a"), 4u);
  EXPECT_EQ(restorable_page_number(deleted, "book-b"), std::nullopt);
  EXPECT_EQ(restorable_page_number(std::nullopt, "book-a"), std::nullopt);
}

}  // namespace
}  // namespace tavrin
