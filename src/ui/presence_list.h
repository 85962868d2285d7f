// The row of the other devices that have the open notebook open, at the top of the canvas: one
// coloured button per person with the page it shows; a click goes to that page.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"
#include "model/document.h"

namespace tavrin::ui {

// Draws nothing while no other device is present.
void presence_list(const UiState& ui, const Document& document, ActionList& actions);

}  // namespace tavrin::ui
