// The view shift of going to another page with the view kept: the same place of the page stack
// stays on screen while another page becomes the one the view is anchored to. Kept apart from
// the page model's headers, which cannot be included together with the viewport's yet.
#pragma once

#include <cstddef>
#include <span>

#include "page_records.h"

namespace tavrin {

struct CanvasView;

// Lays the pages out around `current` and shifts the view's scroll by the offset (ox, oy) of
// page `target` in that stack: x by ox × (1 − 1/z), z the user zoom (at least 0.000001), y by
// oy. Returns the offset.
Vec2 shift_view_to_page(CanvasView& view, std::span<const Vec2> page_sizes, size_t current, size_t target);

}  // namespace tavrin
