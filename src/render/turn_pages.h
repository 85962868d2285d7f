// The pages a page turn in the continuous layout brings into the window, worked out on the view
// as it stands: for loading them, and making their geometry, before the turn.
#pragma once

#include <cstddef>
#include <vector>

#include "model/page_sizes.h"
#include "render/viewport.h"

namespace tavrin {

// The pages a turn by one page either way brings into the window besides those it shows now:
// the page turned to and the neighbours visible around it under the view as it stands (a turn
// keeps the view relative to the current page), the turn forward first.
std::vector<size_t> pages_shown_after_turn(const CanvasView& view, const PageSizeRuns& runs, size_t current);

}  // namespace tavrin
