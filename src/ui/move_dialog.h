// The move dialog: while a notebook or folder is chosen for moving, the library window lists
// the folders it can go to instead of its contents, the place where it lies now disabled.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// Draws nothing without `ui.library_view.move_request`. A pick or "Abbrechen" clears the request.
void move_dialog(UiState& ui, ActionList& actions);

}  // namespace tavrin::ui
