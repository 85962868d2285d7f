// The interface's copy of the sync state follows the sync record: a fresh snapshot replaces the
// copy when any part of it differs (status with its payload, account label, the unencrypted
// flag, the share overview), and only then does the window need a redraw.
#pragma once

#include "sync/sync_shared.h"

namespace tavrin {

bool same_sync_status(const SyncStatus& a, const SyncStatus& b);
bool same_share_overview(const ShareOverview& a, const ShareOverview& b);
bool same_sync_view(const SyncView& a, const SyncView& b);

// Replaces `shown` by `fresh` when they differ; true when it did.
bool refresh_sync_view(SyncView& shown, SyncView fresh);

}  // namespace tavrin
