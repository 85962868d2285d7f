// The share window's body: with whom a notebook is shared, the search for further people and
// groups of the Nextcloud server, and, for a notebook someone else shares, leaving it. All
// server work goes out as actions; the results come back through the interface's sync view.
#pragma once

#include "interface/action.h"
#include "interface/share_window.h"
#include "interface/ui_state.h"
#include "storage/library_scan.h"
#include "ui/widgets.h"

namespace tavrin::ui {

void share_panel(float width, UiState& ui, ShareWindowState& window, const LibraryEntry& entry, ActionList& actions);
void share_row(const OwnShare& share, ActionList& actions);

}  // namespace tavrin::ui
