// The ruler over the canvas: each frame it takes the toolkit's pointer (a press on its face
// moves it, on its handle turns it, while no area lies under the pointer) and paints it on the
// background layer, above the canvas and below every area: body, millimetre ticks on both long
// edges, centimetre numbers, the angle label and the turning handle.
#pragma once

#include "interface/ui_state.h"

namespace tavrin::ui {

// Nothing while no ruler is shown or no view transform is set. Needs a toolkit frame.
void ruler_overlay(UiState& ui);

}  // namespace tavrin::ui
