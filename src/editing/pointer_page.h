// The page under the pointer: in the continuous layout a press or an eraser position on another
// page than the current one first makes that page current, without moving the view, so that the
// tool then acts on it.
#pragma once

#include "model/document.h"
#include "editing/tool.h"
#include "editing/selection.h"
#include "render/viewport.h"

namespace tavrin {

// Switching the current page (the storage layer's go_to_page: loads the page, clears the
// selection, brings renderer, manifest and title in step). With `keep_view` the view is shifted
// by the page's offset so that the content under the pointer stays where it is on the screen.
class PageSwitcher {
 public:
  virtual ~PageSwitcher() = default;
  virtual void go_to_page(size_t index, bool keep_view) = 0;
};

// What the page switch reads of the application state. `ui_scale` (pixels per interface point)
// is read by the caller under the interface context's lock, which is released before the call.
struct PointerHoverState {
  const Document& doc;
  const Viewport& view;
  const Selection& selection;
  Tool tool = Tool::Pen;
  bool continuous_layout = false;
  float ui_scale = 1.0f;
};

// Makes the page under the window point (pixels) current when the pages are shown one below the
// other and the point lies on another page (gaps between pages count as no page). A press on a
// handle of the selection keeps the current page.
void update_pointer_hover(const PointerHoverState& state, PageSwitcher& switcher, float x, float y);

}  // namespace tavrin
