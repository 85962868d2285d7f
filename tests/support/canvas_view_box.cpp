/*
 * Creates, reads and frees the canvas view here, where CanvasView is a complete type, as the
 * deleter's delete and the member accesses need.
 */
#include "support/canvas_view_box.h"

#include "viewport.h"

namespace tavrin::test {

void CanvasViewDeleter::operator()(CanvasView* view) const { delete view; }

CanvasViewBox make_canvas_view(float user_zoom, Vec2 scroll) {
  CanvasViewBox box(new CanvasView(new_canvas_view(1000, 800)));
  box->viewport.user_zoom = user_zoom;
  box->viewport.scroll = scroll;
  return box;
}

Vec2 canvas_scroll(const CanvasView& view) { return view.viewport.scroll; }

}  // namespace tavrin::test
