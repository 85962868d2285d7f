// A canvas view for the viewport and frame tests, without fitting: screen = (page + scroll) ×
// zoom + origin, the page shown at zoom × its size.
#pragma once

#include <cstdint>

#include "render/viewport.h"

namespace tavrin::test {

inline CanvasView plain_view(uint32_t w, uint32_t h, float zoom, Vec2 origin, Vec2 page) {
  CanvasView v;
  v.surface_width = w;
  v.surface_height = h;
  v.current_page_size = page;
  v.viewport.page_size = page;
  v.viewport.page_screen_size = {page.x * zoom, page.y * zoom};
  v.viewport.viewport_size = {static_cast<float>(w), static_cast<float>(h)};
  v.viewport.zoom = zoom;
  v.viewport.origin = origin;
  return v;
}

}  // namespace tavrin::test
