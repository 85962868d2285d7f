// Where the interface stands and who gets the pointer: the tool bar column's size and place,
// the tab strip, the panels beside the tool bar, the dialog windows over the free part of the
// screen, the choice of the one tool panel, the closing of panels on a press outside them, the
// hit test that keeps presses on the interface away from the canvas, the reset of transient
// panels and the ruler toggle. All in points; no toolkit needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "interface/ui_state.h"
#include "render/viewport.h"

namespace tavrin {

// The tool bar column.
inline constexpr float kToolbarMargin = 10.0f;  // from the screen's edges
inline constexpr float kToolbarPadding = 6.0f;  // inner margin of its frame
inline constexpr float kToolbarCornerRadius = 14.0f;
inline constexpr float kScrollbarStrip = 28.0f;  // the page scrollbar of a continuous notebook

// Slots the column must hold: 19 in a continuous notebook (no page stepping), else 21.
size_t toolbar_slots(bool continuous);
// The height available to the column's contents: max(screen height − 32, 120).
float toolbar_available_height(float screen_height);
// The first of 40, 36, 32, 30, 28, 26 with (s + 2) × (n + 7) ≤ available; else 24.
float toolbar_button_size(float available_height, size_t slots);
// Distance of the column from its screen edge: 38 when a continuous notebook of two or more
// pages shows its page scrollbar there, else 10.
float toolbar_edge_offset(bool continuous, size_t page_count);

struct ToolbarLayout {
  float available_height = 0.0f;  // a
  float button_size = 0.0f;       // s
  float edge_offset = 0.0f;       // x
  float width = 0.0f;             // default size of the area: (s + 12) × (a + 12)
  float height = 0.0f;
};
ToolbarLayout toolbar_layout(const UiRect& screen, bool continuous, size_t page_count);

// The horizontal space the column takes from the screen on its side, with a gap of 10.
float toolbar_inset(const FrameGeometry& frame, SidebarSide side);
// clamp(screen width − inset − 60, 200, limit), the limit applied first.
float dialog_width(const FrameGeometry& frame, SidebarSide side, float limit);
// The anchor offset that centres a window over the part of the screen the column leaves free.
float dialog_offset_x(const FrameGeometry& frame, SidebarSide side);

// The tab strip: top-left corner and width.
struct TabStripPlacement {
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
};
TabStripPlacement tab_strip_placement(const UiRect& toolbar, const UiRect& screen, bool sidebar_right);

// A panel beside the column. With the column on the left `x` is the panel's left edge, on the
// right its right edge; `y` is the top edge, or the bottom edge for a panel that grows up.
struct PanelPlacement {
  float x = 0.0f;
  float y = 0.0f;
  bool right_edge = false;
  bool bottom_edge = false;
};
PanelPlacement panel_placement(const UiRect& toolbar, const UiRect& anchor, bool sidebar_right, bool grows_up);

// The one tool panel of the frame: the first row whose flag holds decides.
enum class ToolPanel : uint8_t { None, Pen, Eraser, Highlighter, TextColours };
struct ToolPanelChoice {
  ToolPanel panel = ToolPanel::None;  // none also when the chosen row's button was not drawn
  bool clear_text_colours = false;    // the text colour panel's button was missing
};
ToolPanelChoice choose_tool_panel(const UiState& ui, const ToolbarAnchors& anchors);

// Any of the seven floating panels open.
bool any_floating_panel_open(const UiState& ui);
// Closes all seven when a press of any pointer button happened at a known position outside the
// tool bar and the last panel (borders included); true when it closed them.
bool close_panels_on_outside_press(UiState& ui, bool pressed, std::optional<std::pair<float, float>> pointer);

// Whether a screen point (points) belongs to the interface: context menu, the column (as a
// rounded rectangle), the tab strip, the ruler or its drag, the last panel, and the library,
// search and update windows while open.
bool hit_floating_panel(const UiState& ui, float x, float y);

// The pointer code's question before a press may draw: the hit test above, or any toolkit
// window or area of the last frame under the point (dialogs, browser, scrollbars, comment
// markers, editors), or a widget that held the pointer in the last frame.
bool ui_wants_pointer(const UiState& ui, float x, float y);

// Closes every transient panel, window and pending inline edit.
void reset_overlay_state(UiState& ui);

// Shows or hides the ruler; a new one lies horizontally in the middle of the free screen.
void toggle_ruler(UiState& ui, SidebarSide side);

// A screen point (points) in page units through the canvas transform, the scale taken as at
// least 0.000001; and a page point on screen.
Vec2 screen_to_page(const ViewTransform& v, float x, float y);
Vec2 page_to_screen(const ViewTransform& v, Vec2 p);

// The canvas mapping the interface reads during the pass, in points: page (0, 0) on screen and
// points per page unit, both divided by the window's scale.
ViewTransform page_to_points(const Viewport& view, float scale_factor);

struct SideInsets {
  float left = 0.0f;
  float right = 0.0f;
  friend bool operator==(const SideInsets&, const SideInsets&) = default;
};

// The pixels the side panel (the tool bar column) covers on its side, from the interface's
// rectangles of this frame in points, times the window's scale; the other side gets 0. In the
// continuous layout the page scrollbar's strip counts as covered even while a single page shows
// no scrollbar, so a page added later leaves the pages where they are on screen (the column
// then moves over that strip's width, the canvas does not).
SideInsets side_panel_insets(const FrameGeometry& frame, SidebarSide side, float scale_factor, bool continuous = false,
                             size_t page_count = 0);
// Whether either inset moved by 0.5 pixels or more.
bool insets_changed(const Viewport& view, SideInsets insets);

}  // namespace tavrin
