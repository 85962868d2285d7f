// The body of the window that asks what a dropped PDF is for: its pages inserted after the
// current page, or a notebook of its own. It does no file work: it pushes the one action and
// clears the pending drop, which closes the window.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

void pdf_drop_dialog(float width, UiState& ui, ActionList& actions);

}  // namespace tavrin::ui
