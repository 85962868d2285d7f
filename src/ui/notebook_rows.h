// One notebook of the library window's shown folder: a card with its title, a badge, the detail
// line and its buttons, or the rename field while its title is edited. Damaged notebooks offer
// only the restore from the manifest's backup and showing their path.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"
#include "storage/library_scan.h"

namespace tavrin::ui {

// `active`: the entry is the open notebook.
void notebook_row(UiState& ui, float width, const LibraryEntry& entry, bool active, ActionList& actions);

}  // namespace tavrin::ui
