// The geometry of the frame just drawn, in points: the rectangle record, the canvas transform,
// the rectangles of the tool bar, tab strip, panels and windows, and the toolkit windows a press
// may land in. Plain data.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tavrin {

// A screen rectangle in points: min and max corners.
struct UiRect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  // Edges included.
  bool contains(float x, float y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// The canvas transform in points: screen = page × scale + offset.
struct ViewTransform {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float scale = 1.0f;
};

// The seven buttons of the tool bar that open floating panels; each frame starts with all
// empty and the tool bar sets the ones it drew.
struct ToolbarAnchors {
  std::optional<UiRect> pen;
  std::optional<UiRect> eraser;
  std::optional<UiRect> highlighter;
  std::optional<UiRect> text_colour;
  std::optional<UiRect> stamps;
  std::optional<UiRect> more;
  std::optional<UiRect> pages;
};

struct FrameGeometry {
  UiRect screen_rect;
  std::optional<UiRect> toolbar_rect;
  std::optional<UiRect> tab_strip_rect;
  std::optional<UiRect> panel_rect;
  std::optional<UiRect> library_rect;
  std::optional<UiRect> search_rect;
  std::optional<UiRect> update_centre_rect;
  // Every toolkit window and area of the last frame, and whether a widget held the pointer in
  // it: a press there belongs to the interface even where no rectangle above covers it.
  std::vector<UiRect> drawn_windows;
  bool pointer_held_by_ui = false;
  std::optional<ViewTransform> view_transform;
  // Written by the frame before the pass: none when nothing is selected, else whether a selected
  // id is a stroke of the current page; and the 1-based number of the page deleted last when it
  // belongs to the open notebook.
  std::optional<bool> selection_on_page;
  std::optional<size_t> restorable_deleted_page;
};

}  // namespace tavrin
