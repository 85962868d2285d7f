// The idle step's exchange with the Nextcloud connection: what the sync thread must know of the
// open notebook (its folder, whether it is being edited), the account a finished login left
// (stored, then the sync thread started with it), and the reaction to a round that changed
// local files (library rescanned, the open notebook checked for outside changes at once,
// redraw).
#pragma once

#include "app/app_state.h"

namespace tavrin {

void sync_step(AppState& state);

// Start-up: the stored account read back and, with one, the sync thread started.
void start_sync_from_account_file(AppState& state);

// Connecting, waiting for the browser login or a round under way: the idle step wakes often.
bool sync_busy(const SyncStatus& status);

}  // namespace tavrin
