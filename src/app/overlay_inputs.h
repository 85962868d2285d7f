// What the canvas overlays read of the application state in one frame: the document, the
// select tool's painting, a make-space drag and the wall clock.
#pragma once

#include "app/app_state.h"
#include "ui/canvas_overlay.h"

namespace tavrin {

ui::OverlayInputs overlay_inputs(const AppState& state);

}  // namespace tavrin
