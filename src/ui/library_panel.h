// The library window's body: the heading, the breadcrumbs of the shown folder, the row that
// creates notebooks and folders in it, the layout choice for new notebooks, then the shown
// folder's subfolders and notebooks (or the move dialog while something is being moved) and
// the notice of the notebook deleted last. Every change to the library is an action.
#pragma once

#include <cstdint>

#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

void library_panel(UiState& ui, float width, ActionList& actions);

// The selectable layouts "📄 Feste Seiten" (only with `show_paged`), "📜 Durchgehend" and
// "♾ Endlos", editing `layout` (0, 1, 2) in place; true when the user picked another one.
bool layout_choice(bool show_paged, bool switch_allowed, bool is_endless, uint8_t& layout);

}  // namespace tavrin::ui
