// Placeholder until the WebDAV client lands: every request fails.
#include "sync/dav_client.h"

namespace tavrin {

namespace {
NextcloudError not_yet() { return nextcloud_error(NextcloudErrorKind::Other, "WebDAV not available"); }
}  // namespace

Result<std::optional<std::vector<DavEntry>>, NextcloudError> DavClient::list(std::string_view) { return make_error(not_yet()); }
Result<RemoteFile, NextcloudError> DavClient::get(std::string_view) { return make_error(not_yet()); }
Result<std::string, NextcloudError> DavClient::put(std::string_view, std::string_view, const std::optional<std::string>&) {
  return make_error(not_yet());
}
Status<NextcloudError> DavClient::mkcol(std::string_view) { return make_error(not_yet()); }
Status<NextcloudError> DavClient::del(std::string_view, const std::optional<std::string>&) { return make_error(not_yet()); }
Result<DavClient, NextcloudError> dav_url(const Account&, std::string_view) { return make_error(not_yet()); }
std::string dav_file_url(const DavClient& client, std::string_view, bool) { return client.base; }
std::string percent_decode(std::string_view text) { return std::string(text); }
std::optional<std::string> etag_from_response(const net::HttpHead&) { return std::nullopt; }
Result<std::optional<std::vector<DavEntry>>, NextcloudError> SharedFolderStore::list(std::string_view) { return make_error(not_yet()); }
Result<RemoteFile, NextcloudError> SharedFolderStore::get(std::string_view) { return make_error(not_yet()); }
Result<std::string, NextcloudError> SharedFolderStore::put(std::string_view, std::string_view,
                                                           const std::optional<std::string>&) {
  return make_error(not_yet());
}
Status<NextcloudError> SharedFolderStore::mkcol(std::string_view) { return make_error(not_yet()); }
Status<NextcloudError> SharedFolderStore::del(std::string_view, const std::optional<std::string>&) { return make_error(not_yet()); }
Result<std::string, NextcloudError> relative_to_root(const SharedFolderStore&, std::string_view) { return make_error(not_yet()); }

}  // namespace tavrin
