// The body of the file browser's window, one for all four modes: the heading, the shortcut
// folders, the parent row, the listing and the mode's hint, and in the storage-location mode the
// button that takes the folder shown. It lists nothing itself and pushes no action: it reports
// what the user asked for, and the window lists the new folder or acts on the chosen path.
#pragma once

#include "interface/dialogs.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// The listing's greatest height for a screen of this height: min(420, max(160, h − 330)).
float file_browser_list_height(float screen_height);

// Draws the body for the browser in `ui.windows.file_browser` (which must be set) at `width`.
FileBrowserResult file_browser_body(float width, const FileBrowserTexts& texts, UiState& ui);

}  // namespace tavrin::ui
