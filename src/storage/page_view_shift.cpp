/*
 * Re-anchors a view's scroll from one page of the stack to another; at user zoom 1 only y moves,
 * at zoom 2 x moves by half the offset.
 */
#include "storage/page_view_shift.h"

#include <algorithm>

#include "viewport.h"

namespace tavrin {

Vec2 shift_view_to_page(CanvasView& view, std::span<const Vec2> page_sizes, size_t current, size_t target) {
  const PageStack stack = layout_pages(page_sizes, current);
  const Vec2 offset = stack.offsets[target];
  Viewport& v = view.viewport;
  const float z = std::max(v.user_zoom, 0.000001f);
  v.scroll.x += offset.x * (1.0f - 1.0f / z);
  v.scroll.y += offset.y;
  return offset;
}

}  // namespace tavrin
