// The frame's own painting over the canvas (the select tool's rubber band, selection box,
// handles and label), on a window of its own in the foreground layer that takes no input.
#pragma once

#include <span>

#include "interface/selection_overlay.h"

namespace tavrin::ui {

// Paints the shapes (interface points) in order; nothing is drawn for an empty list. Needs a
// toolkit frame in progress; call before draw_ui, which puts the layers in order.
void draw_canvas_overlay(std::span<const OverlayShape> shapes);

}  // namespace tavrin::ui
