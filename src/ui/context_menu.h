// The canvas context menu: pasting at the point it was opened for, a picture from a file, and
// pinning a comment there. Its area stands at the menu's screen position and closes on a press
// outside it or Escape.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"
#include "model/document.h"

namespace tavrin::ui {

// The menu's buttons; each clears `ui.overlays.context_menu` when it is done with it.
void canvas_context_menu(ActionList& actions, Vec2 page_point, UiState& ui, const Document& doc);

// The area with the menu, while one is open. Needs a toolkit frame.
void context_menu_overlay(UiState& ui, ActionList& actions, const Document& doc);

}  // namespace tavrin::ui
