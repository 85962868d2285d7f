// The first draw with a given program and state makes a software renderer generate code for it
// (tens of milliseconds each on llvmpipe), and a page's first turn or the first zoom step would
// pay for several at once. Once the opened page is on the screen, each program and state the
// canvas's passes draw with is drawn once, a group a call, from vertices that cover no pixel:
// into the ink cache (paper, pattern, both ink strips and the stencil reset, under the canvas's
// camera and under a neighbour page's, before and after a stencil reset) and into the window
// (the moved picture a zoom shows first, the drag picture, the live stroke). Nothing on either
// changes.
#pragma once

#include <cstddef>

#include "gpu/canvas_renderer.h"

namespace tavrin::gpu {

// The ink pass first (a turn draws one), then the window's moved picture (a zoom's first
// frame), the drag picture and the live stroke.
inline constexpr size_t kWarmUpGroups = 4;

// Draws the next group not yet drawn (canvas.warmed_groups counts them); true when one was drawn.
// Without the ink cache or a surface nothing is drawn.
bool warm_up_next_group(Canvas& canvas);

// True until every group was drawn.
inline bool warm_up_owed(const Canvas& canvas) { return canvas.warmed_groups < kWarmUpGroups; }

}  // namespace tavrin::gpu
