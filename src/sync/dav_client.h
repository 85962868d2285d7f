// The remote store over WebDAV: a folder in the user's files on a Nextcloud server
// (remote.php/dav/files/{user}/{root}/), and a received share's folder seen as one top folder
// of the storage root ("@share-…") so that a round can treat it like a notebook folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sync/nextcloud_http.h"
#include "sync/remote_store.h"

namespace tavrin {

class DavClient final : public RemoteStore {
 public:
  NextcloudAgent agent;
  std::string base;  // absolute URL of the store's root, ending in "/"
  std::string auth;  // the Authorization header's value
  // When this client last saw each file changed on the server: its own upload's reply, or a
  // weak ETag in a listing or download. Apache tags a file changed within the last second
  // weakly and refuses any If-Match on it, so a conditional upload or delete of such a file
  // first waits until that second is over instead of sending a request that is refused.
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> changed_at;

  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override;
  Result<RemoteFile, NextcloudError> get(std::string_view path) override;
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override;
  Status<NextcloudError> mkcol(std::string_view folder) override;
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override;
  // PROPFIND of Depth infinity; not served when the server refuses it or the listing is over
  // the size limit.
  Result<TreeListing, NextcloudError> list_tree(std::string_view folder) override;
  // PROPFIND of Depth 0.
  Result<std::string, NextcloudError> folder_etag(std::string_view folder) override;
};

// The client of the folder root_path ("/"-separated, relative to the user's files).
Result<DavClient, NextcloudError> dav_url(const Account& account, std::string_view root_path);
std::string dav_file_url(const DavClient& client, std::string_view path, bool is_folder);

// The download behind DavClient::get: a body over `limit` bytes fails with "Die Datei ist zu
// groß" (the tests try the rule with a small limit).
inline constexpr uint64_t kDavFileLimit = 536'870'912;
Result<RemoteFile, NextcloudError> dav_get(DavClient& client, std::string_view path, uint64_t limit = kDavFileLimit);

// The listing behind DavClient::list: a reply over `limit` bytes fails with what happened (the
// server answered, so it is not shown as unreachable).
inline constexpr uint64_t kDavListingLimit = 10'485'760;
Result<std::optional<std::vector<DavEntry>>, NextcloudError> dav_list(DavClient& client, std::string_view folder,
                                                                      uint64_t limit = kDavListingLimit);

std::string percent_decode(std::string_view text);
std::optional<std::string> etag_from_response(const net::HttpHead& head);

class SharedFolderStore final : public RemoteStore {
 public:
  SharedFolderStore(DavClient client, std::string prefix) : client(std::move(client)), prefix(std::move(prefix)) {}

  DavClient client;
  std::string prefix;  // "@share-…"
  uint64_t listed = 0;

  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override;
  Result<RemoteFile, NextcloudError> get(std::string_view path) override;
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override;
  Status<NextcloudError> mkcol(std::string_view folder) override;
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override;
};

Result<std::string, NextcloudError> relative_to_root(const SharedFolderStore& store, std::string_view path);

}  // namespace tavrin
