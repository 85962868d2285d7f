// Sharing notebooks with people and groups of the same Nextcloud server through the OCS sharing
// API: searching for sharees, creating a share of a notebook's server folder, deleting a share.
// Each runs on a short detached thread of its own with copies of what it needs and reports only
// through the share overview of SyncShared; creating and deleting also wake the sync thread, so
// that its shares pass lists the shares anew. parse_share reads one share object of a reply
// (the shares pass reads the lists with it too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "sync/nextcloud_http.h"
#include "sync/sync_shared.h"

namespace tavrin {

inline constexpr std::string_view kOcsSharingPath = "ocs/v2.php/apps/files_sharing/api/v1";

struct OcsShare {
  std::string id;
  std::string uid_owner;
  std::string displayname_owner;
  std::string path;
  std::string share_with;
  std::string share_with_displayname;
  std::string item_source;
  uint32_t permissions = 0;
  bool is_folder = false;
  uint8_t share_type = 0;
};

// None when the value is no object or has no text or number "id".
std::optional<OcsShare> parse_share(const JsonValue& value);

// The sharees of a search reply's data: "exact" users and groups first, then the others, each
// (share_with, share_type) once, entries without a share_with left out.
std::vector<Sharee> sharees_of(const JsonValue& data);

// The three operations as the share window starts them; each does nothing without an account.
// A query that is shorter than 2 characters once trimmed sends nothing and clears the result.
void start_sharee_search(SyncHandle& handle, std::string_view query);
void start_create_share(SyncHandle& handle, std::string_view notebook, std::string share_with, uint8_t share_type);
void start_delete_share(SyncHandle& handle, std::string share_id);

// The thread bodies.
void search_sharees(const Account& account, const std::string& query, SyncShared& shared);
void create_share(const Account& account, const std::string& path, const std::string& share_with, uint8_t share_type,
                  SyncShared& shared);
void delete_share(const Account& account, const std::string& share_id, SyncShared& shared);

}  // namespace tavrin
