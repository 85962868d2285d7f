/*
 * Computes where the tool bar column, panels and windows stand and decides whether a pointer
 * position belongs to the interface or the canvas. The column's size follows from the screen
 * height and slot count; its drawn rectangle, read back from ui.frame, then drives the insets,
 * dialog positions and hit tests. Those functions therefore work on what the frame last recorded,
 * and a missing rectangle counts as nothing there. Lengths are in points, except that
 * side_panel_insets and insets_changed work in pixels and the ruler lives in page units.
 */
#include "interface/layout.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "interface/ruler.h"

namespace tavrin {

size_t toolbar_slots(bool continuous) { return continuous ? 19 : 21; }

float toolbar_available_height(float screen_height) { return fmax_nan(screen_height - 32.0f, 120.0f); }

// Sizes are tried from large to small, so the first that fits is the largest. A screen 900 high
// leaves 868; with 21 slots there are 28 rows, 30 needs 32 × 28 = 896 and fails, 28 needs 30 × 28
// = 840 and is taken. The last resort of 24 is returned even if it does not fit.
float toolbar_button_size(float available_height, size_t slots) {
  const float rows = static_cast<float>(slots + 7);
  for (float s : {40.0f, 36.0f, 32.0f, 30.0f, 28.0f, 26.0f}) {
    if (available_height >= (s + 2.0f) * rows) return s;
  }
  return 24.0f;
}

float toolbar_edge_offset(bool continuous, size_t page_count) {
  return continuous && page_count >= 2 ? kToolbarMargin + kScrollbarStrip : kToolbarMargin;
}

ToolbarLayout toolbar_layout(const UiRect& screen, bool continuous, size_t page_count) {
  ToolbarLayout l;
  l.available_height = toolbar_available_height(screen.height());
  l.button_size = toolbar_button_size(l.available_height, toolbar_slots(continuous));
  l.edge_offset = toolbar_edge_offset(continuous, page_count);
  l.width = l.button_size + 2.0f * kToolbarPadding;
  l.height = l.available_height + 2.0f * kToolbarPadding;
  return l;
}

float toolbar_inset(const FrameGeometry& frame, SidebarSide side) {
  if (!frame.toolbar_rect) return 0.0f;
  const UiRect& t = *frame.toolbar_rect;
  const UiRect& r = frame.screen_rect;
  // With an empty screen rectangle there is no edge to measure from, so the column's own width
  // plus 10 on both sides stands in. A left column from 10 to 62 gives 72 either way.
  if (r.max_x > r.min_x) {
    if (side == SidebarSide::Right) return fmax_nan(r.max_x - t.min_x + 10.0f, 0.0f);
    return fmax_nan(t.max_x - r.min_x + 10.0f, 0.0f);
  }
  return t.max_x - t.min_x + 20.0f;
}

float dialog_width(const FrameGeometry& frame, SidebarSide side, float limit) {
  const float w = frame.screen_rect.max_x - frame.screen_rect.min_x - toolbar_inset(frame, side) - 60.0f;
  // The upper limit first, then the lower bound: a limit below 200 still gives 200.
  return fmax_nan(fmin_nan(w, limit), 200.0f);
}

float dialog_offset_x(const FrameGeometry& frame, SidebarSide side) {
  // Taking 72 from the left moves the centre of the free part by 36 to the right; on the right
  // side the shift is negative.
  const float half = toolbar_inset(frame, side) / 2.0f;
  return side == SidebarSide::Right ? -half : half;
}

TabStripPlacement tab_strip_placement(const UiRect& t, const UiRect& r, bool sidebar_right) {
  TabStripPlacement p;
  p.top = r.min_y + 10.0f;
  if (sidebar_right) {
    p.left = r.min_x + 10.0f;
    p.width = fmax_nan((t.min_x - 10.0f) - (r.min_x + 10.0f), 120.0f);
  } else {
    p.left = t.max_x + 10.0f;
    // The strip keeps 10 clear of the column and of the far edge, but the minimum of 120 wins on a
    // narrow screen, where it may run past them.
    p.width = fmax_nan((r.max_x - 10.0f) - (t.max_x + 10.0f), 120.0f);
  }
  return p;
}

PanelPlacement panel_placement(const UiRect& t, const UiRect& b, bool sidebar_right, bool grows_up) {
  PanelPlacement p;
  p.right_edge = sidebar_right;
  p.x = sidebar_right ? t.min_x - 8.0f : t.max_x + 8.0f;
  p.bottom_edge = grows_up;
  p.y = grows_up ? b.max_y : b.min_y;
  return p;
}

// A set flag ends the search even when its button has no anchor, so an open pen panel without a
// button hides the rows after it. The eraser row is the exception: its flag counts only while the
// eraser is the current tool, otherwise the later rows get their turn.
ToolPanelChoice choose_tool_panel(const UiState& ui, const ToolbarAnchors& anchors) {
  ToolPanelChoice c;
  if (ui.panels.pen_panel_open) {
    if (anchors.pen) c.panel = ToolPanel::Pen;
  } else if (ui.panels.eraser_panel_open && ui.tools.tool == Tool::Eraser) {
    if (anchors.eraser) c.panel = ToolPanel::Eraser;
  } else if (ui.panels.highlighter_panel_open) {
    if (anchors.highlighter) c.panel = ToolPanel::Highlighter;
  } else if (ui.panels.text_colours_open) {
    if (anchors.text_colour) {
      c.panel = ToolPanel::TextColours;
    } else {
      // The state is const here, so the caller has to clear the flag.
      c.clear_text_colours = true;
    }
  }
  return c;
}

bool any_floating_panel_open(const UiState& ui) {
  // These seven flags are repeated in close_panels_on_outside_press and reset_overlay_state; a new
  // panel has to be added in all three.
  return ui.panels.pages_panel_open || ui.panels.pen_panel_open || ui.panels.eraser_panel_open || ui.panels.highlighter_panel_open ||
         ui.panels.text_colours_open || ui.panels.stamps_panel_open || ui.panels.more_open;
}

bool close_panels_on_outside_press(UiState& ui, bool pressed, std::optional<std::pair<float, float>> pointer) {
  if (!any_floating_panel_open(ui) || !pressed || !pointer) return false;
  const auto [x, y] = *pointer;
  if (ui.frame.toolbar_rect && ui.frame.toolbar_rect->contains(x, y)) return false;
  if (ui.frame.panel_rect && ui.frame.panel_rect->contains(x, y)) return false;
  ui.panels.pages_panel_open = false;
  ui.panels.pen_panel_open = false;
  ui.panels.eraser_panel_open = false;
  ui.panels.highlighter_panel_open = false;
  ui.panels.text_colours_open = false;
  ui.panels.stamps_panel_open = false;
  ui.panels.more_open = false;
  return true;
}

namespace {

// The column as a rounded rectangle: a point in a corner square must lie within the corner's
// circle.
bool in_rounded_rect(const UiRect& r, float x, float y, float radius) {
  if (!r.contains(x, y)) return false;
  float cx = 0.0f;
  float cy = 0.0f;
  bool near_vertical = false;
  bool near_horizontal = false;
  if (x < r.min_x + radius) {
    near_vertical = true;
    cx = r.min_x + radius;
  } else if (x > r.max_x - radius) {
    near_vertical = true;
    cx = r.max_x - radius;
  }
  if (y < r.min_y + radius) {
    near_horizontal = true;
    cy = r.min_y + radius;
  } else if (y > r.max_y - radius) {
    near_horizontal = true;
    cy = r.max_y - radius;
  }
  // Only a point near a vertical and a horizontal edge at once lies in a corner square; elsewhere
  // the plain rectangle decides. With radius 14, a point 2 in from both edges is 12 from the
  // circle's centre each way, and 288 > 196 puts it outside.
  if (!near_vertical || !near_horizontal) return true;
  const float dx = x - cx;
  const float dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

Vec2 screen_to_page(const ViewTransform& v, float x, float y) {
  // The lower bound keeps a zero scale from dividing by zero. page_to_screen has no such bound, so
  // the two undo each other only for scales at or above it.
  const float s = fmax_nan(v.scale, 0.000001f);
  return Vec2{(x - v.offset_x) / s, (y - v.offset_y) / s};
}

Vec2 page_to_screen(const ViewTransform& v, Vec2 p) { return Vec2{p.x * v.scale + v.offset_x, p.y * v.scale + v.offset_y}; }

bool hit_floating_panel(const UiState& ui, float x, float y) {
  if (ui.overlays.context_menu) return true;
  if (ui.frame.toolbar_rect && in_rounded_rect(*ui.frame.toolbar_rect, x, y, kToolbarCornerRadius)) return true;
  if (ui.frame.tab_strip_rect && ui.frame.tab_strip_rect->contains(x, y)) return true;
  // While the ruler is being moved or turned, every point belongs to the interface, so a pointer
  // that slips off the ruler does not start drawing.
  if (ui.overlays.ruler_drag == RulerDrag::Move || ui.overlays.ruler_drag == RulerDrag::Rotate) return true;
  if (ui.overlays.ruler && ui.frame.view_transform && ruler_press(*ui.overlays.ruler, screen_to_page(*ui.frame.view_transform, x, y)).mode != RulerDrag::None) return true;
  if (ui.frame.panel_rect && ui.frame.panel_rect->contains(x, y)) return true;
  // The open flag is required besides the rectangle, so a rectangle still recorded for a closed
  // window claims no presses.
  if (ui.windows.library_open && ui.frame.library_rect && ui.frame.library_rect->contains(x, y)) return true;
  if (ui.windows.search_open && ui.frame.search_rect && ui.frame.search_rect->contains(x, y)) return true;
  if (ui.windows.update_centre_open && ui.frame.update_centre_rect && ui.frame.update_centre_rect->contains(x, y)) return true;
  return false;
}

bool ui_wants_pointer(const UiState& ui, float x, float y) {
  if (ui.frame.pointer_held_by_ui) return true;
  if (hit_floating_panel(ui, x, y)) return true;
  return std::any_of(ui.frame.drawn_windows.begin(), ui.frame.drawn_windows.end(),
                     [&](const UiRect& r) { return r.contains(x, y); });
}

// The ruler and its drag are left alone; they are not among the transient things closed here.
void reset_overlay_state(UiState& ui) {
  ui.panels.confirm_delete_page = false;
  ui.panels.text_colours_open = false;
  ui.panels.more_open = false;
  ui.windows.update_centre_open = false;
  ui.panels.pages_panel_open = false;
  ui.panels.pen_panel_open = false;
  ui.panels.eraser_panel_open = false;
  ui.panels.highlighter_panel_open = false;
  ui.panels.stamps_panel_open = false;
  ui.windows.library_open = false;
  ui.windows.search_open = false;
  ui.overlays.context_menu.reset();
  ui.windows.file_browser.reset();
  ui.windows.pending_pdf_drop.reset();
  ui.windows.share_target.reset();
  ui.overlays.pending_comment.reset();
  ui.overlays.open_comment.reset();
}

void toggle_ruler(UiState& ui, SidebarSide side) {
  // Ended before either branch, because hit_floating_panel claims the whole screen during a drag
  // and a leftover one would keep blocking the canvas after the ruler is gone.
  ui.overlays.ruler_drag = RulerDrag::None;
  if (ui.overlays.ruler) {
    ui.overlays.ruler.reset();
    return;
  }
  UiRuler r;
  // Without a canvas transform the screen's middle cannot be converted, so a fixed page position
  // is used.
  if (!ui.frame.view_transform) {
    r.centre_x = 1050.0f;
    r.centre_y = 1485.0f;
  } else {
    // The middle of the screen the column leaves free, where the windows stand too.
    const UiRect& s = ui.frame.screen_rect;
    const float mid_x = (s.min_x + s.max_x) / 2.0f + dialog_offset_x(ui.frame, side);
    const float mid_y = (s.min_y + s.max_y) / 2.0f;
    const Vec2 p = screen_to_page(*ui.frame.view_transform, mid_x, mid_y);
    r.centre_x = p.x;
    r.centre_y = p.y;
  }
  ui.overlays.ruler = r;
}

ViewTransform page_to_points(const Viewport& view, float scale_factor) {
  const float s = screen_scale(view);
  // A scale factor of zero or below counts as 1, which keeps the divisions valid.
  const float k = scale_factor > 0.0f ? scale_factor : 1.0f;
  ViewTransform t;
  t.offset_x = (view.scroll.x * s + view.origin.x) / k;
  t.offset_y = (view.scroll.y * s + view.origin.y) / k;
  t.scale = s / k;
  return t;
}

SideInsets side_panel_insets(const FrameGeometry& frame, SidebarSide side, float scale_factor, bool continuous,
                             size_t page_count) {
  // Is 38 − 10 = 28 for a continuous notebook with fewer than two pages and 0 otherwise. A 52 wide
  // left column ends at 62 with one page, giving 72 + 28 = 100; with two pages it ends at 90,
  // giving 100 + 0. The inset stays equal when the second page arrives.
  const float strip = frame.toolbar_rect ? toolbar_edge_offset(continuous, 2) - toolbar_edge_offset(continuous, page_count)
                                         : 0.0f;
  const float inset = (toolbar_inset(frame, side) + strip) * scale_factor;
  return side == SidebarSide::Right ? SideInsets{0.0f, inset} : SideInsets{inset, 0.0f};
}

bool insets_changed(const Viewport& view, SideInsets insets) {
  return std::fabs(view.inset_left - insets.left) >= 0.5f || std::fabs(view.inset_right - insets.right) >= 0.5f;
}

}  // namespace tavrin
