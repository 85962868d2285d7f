// The search window's body: the query field (each change searches again), the scope choice
// and the hits, each a button that opens its notebook at its page. It edits only the search
// fields of UiState; the search and the opening are actions.
#pragma once

#include <vector>

#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

void search_panel(float width, UiState& ui, ActionList& actions);
void search_scope_row(bool& search_all, ActionList& actions);
void search_hit_list(const std::vector<SearchHit>& hits, bool search_all, bool& search_open, ActionList& actions);

}  // namespace tavrin::ui
