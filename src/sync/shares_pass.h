// The shares pass: after each main round, the sync thread brings every received share into
// step (one round per share, on its "@share-…" folder of the storage root) and refreshes the
// lists of incoming and own shares in the overview.
//
// A received notebook's folder carries the marker ".share.json" naming its share and owner. A
// folder belongs to one shared item only: two shares whose keys reduce to the same name get
// distinct folders, and a folder whose marker names another owner is never synchronised with a
// share of someone else, so no notebook is ever uploaded into a share it does not belong to.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "storage/share_marker.h"
#include "sync/nextcloud_http.h"
#include "sync/remote_store.h"
#include "sync/sync_round.h"
#include "sync/sync_shared.h"

namespace tavrin {

// True when local files were changed by it.
bool sync_shares(const Account& account, const std::filesystem::path& local_root, const RoundOptions& options,
                 ShareOverview& overview);

// "@share-" and the ASCII letters, digits, '-' and '_' of the key, in order.
std::string share_folder_name(std::string_view key);

// What the pass is made of, so that tests can give it the server's lists and the shares'
// folders without WebDAV; sync_shares uses shares_pass_parts().
struct SharesPassParts {
  std::function<std::optional<std::filesystem::path>()> data_folder;
  // The "ocs"/"data" value of a GET of the sharing API path (own or received shares).
  std::function<Result<JsonValue, NextcloudError>(const Account&, const std::string& path)> list_shares;
  // The store of a share's server folder (`path` in the user's files) seen as the top folder
  // `folder` of the storage root, and a one-level listing of that server folder.
  std::function<Result<std::unique_ptr<RemoteStore>, NextcloudError>(const Account&, const std::string& path,
                                                                      const std::string& folder)>
      make_store;
  std::function<Result<std::optional<std::vector<DavEntry>>, NextcloudError>(const Account&, const std::string& path)>
      list_share_root;
  std::function<Result<Report, NextcloudError>(RemoteStore&, const std::filesystem::path&, SyncState&,
                                               const RoundOptions&)>
      round;
};

SharesPassParts shares_pass_parts();

bool sync_shares(const Account& account, const std::filesystem::path& local_root, const RoundOptions& options,
                 ShareOverview& overview, const SharesPassParts& parts);

}  // namespace tavrin
