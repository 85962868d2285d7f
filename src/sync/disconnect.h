// Ending the Nextcloud connection on this device: the login under way is cancelled, the sync
// thread told to stop, the stored account (nextcloud.json and its app password in the secret
// service) and the sync bookkeeping (nextcloud-sync.json, nextcloud-shares/) removed, and the
// app password revoked on the server by a thread of its own. The notebooks stay.
//
// Nothing here waits for the sync thread or the server. A removal that fails does not stop the
// others; each is named in the result, so the user learns what is left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "sync/secret_store.h"
#include "sync/sync_shared.h"

namespace tavrin {

inline constexpr const char* kSyncStateFileName = "nextcloud-sync.json";
inline constexpr const char* kSharesStateDirName = "nextcloud-shares";

struct DisconnectDirs {
  std::optional<std::filesystem::path> config;  // holds nextcloud.json
  std::optional<std::filesystem::path> data;    // holds nextcloud-sync.json and nextcloud-shares/
};

// The removals that failed, each as "{what}: {error}"; empty when all went (or were not there).
std::vector<std::string> nextcloud_disconnect(SyncHandle& handle, SecretStore& secrets, const DisconnectDirs& dirs);

// DELETE core/apppassword with the account's own password; the failure is also written to
// standard error. The body of the revoking thread.
Status<NextcloudError> revoke_app_password(const Account& account);

// Revokes the app password on a detached thread of its own, never waiting for it: after a
// disconnect, and after a login whose account could not be stored, so that no password this
// program can no longer use stays valid on the server.
void start_revoking_app_password(const Account& account);

}  // namespace tavrin
