// The sync thread: while an account is connected, one background thread keeps the storage root
// in step with the server folder "tavrin": a round, then the shares pass, then what came out is
// published in SyncShared, and it sleeps until the next round is due (30 s after the last one
// began; 10 s while a shared notebook is open; 4 s while files were left for later; at once
// when asked). A thread replaced by a newer one, or told to stop, publishes nothing more.
//
// A thread checks that it is still the current one before it touches the disk or the server and
// before it saves its state, and the rounds of all sync threads of the process take turns: two
// rounds never run at once on the storage root, and a disconnect is never undone by a late
// state write of a thread it stopped.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "json/value.h"
#include "sync/nextcloud_http.h"
#include "sync/remote_store.h"
#include "sync/sync_round.h"
#include "sync/sync_shared.h"

namespace tavrin {

// (Re)starts the sync thread for an account; an earlier one is told to stop and let go.
void start_sync_thread(SyncHandle& handle, const Account& account);

// What a sync thread is made of, so that tests can run the loop with a store in memory and a
// round of their own; start_sync_thread(handle, account) uses sync_thread_parts().
struct SyncThreadParts {
  // Where nextcloud-sync.json and nextcloud-shares/ live; none: the thread ends with an error.
  std::function<std::optional<std::filesystem::path>()> data_folder;
  // The store of the server folder "tavrin", made once per thread.
  std::function<Result<std::unique_ptr<RemoteStore>, NextcloudError>(const Account&)> make_store;
  std::function<Result<Report, NextcloudError>(RemoteStore&, const std::filesystem::path&, SyncState&,
                                               const RoundOptions&)>
      round;
  // The "ocs"/"data" value of cloud/user.
  std::function<Result<JsonValue, NextcloudError>(const Account&)> fetch_user;
  std::function<bool(const Account&, const std::filesystem::path&, const RoundOptions&, ShareOverview&)> shares;
};

// The real parts: data_dir, dav_url for "tavrin", sync_once, ocs_request, sync_shares.
SyncThreadParts sync_thread_parts();

void start_sync_thread(SyncHandle& handle, const Account& account, SyncThreadParts parts);

// The name shown for the account, from cloud/user's data: "display-name" when it is text,
// else "displayname" when it is text; the user id when the chosen text is empty or neither is.
std::string display_name_of(const JsonValue& user, const std::string& user_id);

}  // namespace tavrin
