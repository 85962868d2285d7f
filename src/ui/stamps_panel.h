// The body of the stamps panel: the saved stamps as previews in a grid of three columns (a click
// places a copy on the page and closes the panel, the bin under a preview deletes the stamp), and
// while something is selected a name field with a button that saves the selection as a stamp.
// It only pushes SaveStamp, InsertStamp and DeleteStamp and edits its name field.
#pragma once

#include "interface/action.h"
#include "interface/tile_view.h"
#include "interface/ui_state.h"
#include "model/text_layout.h"

namespace tavrin::ui {

// `close_request` is set by the header's close button and by a click on a stamp. `text` lays
// out the text boxes of the previews.
void stamps_panel(UiState& ui, const ThumbnailLook& look, ActionList& actions, bool& close_request, const TextLayouter& text);

}  // namespace tavrin::ui
