// The sync thread: while an account is connected, one background thread keeps the storage root
// in step with the server folder "tavrin": a round, then the shares pass, then what came out is
// published in SyncShared, and it sleeps until the next round is due (30 s after the last one
// began; 10 s while a shared notebook is open; 4 s while files were left for later; at once
// when asked). A thread replaced by a newer one, or told to stop, publishes nothing more.
#pragma once

#include "sync/nextcloud_http.h"
#include "sync/sync_shared.h"

namespace tavrin {

// (Re)starts the sync thread for an account; an earlier one is told to stop and let go.
void start_sync_thread(SyncHandle& handle, const Account& account);

}  // namespace tavrin
