// The pages sidebar: the floating panel in which the user names the current page, bookmarks it,
// moves it forwards or backwards, duplicates it, sees all pages as thumbnail tiles or as a table
// of contents, jumps to a page and inserts a new one after the current page. It changes nothing
// itself: every change is an action pushed onto the frame's list; in place it edits only its own
// fields of the interface state (the title field, the view flags).
#pragma once

#include "interface/action.h"
#include "interface/tile_view.h"
#include "interface/ui_state.h"
#include "model/document.h"
#include "model/text_layout.h"

namespace tavrin::ui {

// The panel's body, drawn inside its area every frame while the panel is open.
void pages_panel(const Document& doc, UiState& ui, const ThumbnailLook& look, ActionList& actions, const TextLayouter& layouter);

}  // namespace tavrin::ui
