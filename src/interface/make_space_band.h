// The band the make-space tool shows while it is dragged: from the pressed line down (space
// being made, green) or up (space being closed, orange, no further than can be removed), across
// the page's width, with its label. Screen points; no toolkit.
#pragma once

#include <string>

#include "editing/make_space.h"
#include "interface/colours.h"
#include "interface/ui_state.h"

namespace tavrin {

struct MakeSpaceBand {
  float x0 = 0.0f;
  float x1 = 0.0f;
  float y_start = 0.0f;  // the pressed line
  float y_end = 0.0f;    // the line dragged to
  Rgba8 fill;
  Rgba8 line;
  std::string label;     // its top-right corner 8 left of the right edge, 4 below the lower line
};

// The band of the drag on a page of that width.
MakeSpaceBand make_space_band(const MakeSpaceDrag& drag, float page_width, const ViewTransform& view);

}  // namespace tavrin
