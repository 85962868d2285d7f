// The shares pass: after each main round, the sync thread brings every received share into
// step (one round per share, on its "@share-…" folder of the storage root) and refreshes the
// lists of incoming and own shares in the overview.
#pragma once

#include <filesystem>

#include "sync/nextcloud_http.h"
#include "sync/sync_round.h"
#include "sync/sync_shared.h"

namespace tavrin {

// True when local files were changed by it.
bool sync_shares(const Account& account, const std::filesystem::path& local_root, const RoundOptions& options,
                 ShareOverview& overview);

}  // namespace tavrin
