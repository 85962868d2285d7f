// The sync round's view of a server folder: list a folder, download a file with its ETag,
// upload under a condition on the ETag, create a folder, delete under a condition. Paths are
// relative to the store's root, "/"-separated, without a leading "/"; "" is the root itself.
//
// What the round relies on: `put` and `del` fail with Changed when the ETag condition fails,
// `get` fails with NotFound when the file is gone, and `list` gives nothing (not an error) for
// a folder that does not exist. Implementations: the WebDAV client (dav_client.h), a share's
// folder seen as one top folder (SharedFolderStore) and the tests' stores in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sync/nextcloud_http.h"

namespace tavrin {

struct DavEntry {
  std::string path;  // relative to the store's root, no leading or trailing "/"
  std::string etag;  // trimmed, quotes kept; empty when the listing gave none
  bool is_dir = false;
};

struct RemoteFile {
  std::string bytes;
  std::string etag;  // empty when the reply carried none
};

// The ETag without a weakness mark ("W/"): Apache marks the ETag of a file changed within the
// last second weak, and lists the same tag strong a second later. Weak and strong forms of one
// tag name the same version, so a round compares ETags by this form; and since an If-Match
// precondition is compared strongly (a weak tag never matches), only this form is ever sent.
inline std::string_view opaque_etag(std::string_view etag) {
  return etag.starts_with("W/") ? etag.substr(2) : etag;
}
inline bool same_etag(std::string_view a, std::string_view b) { return opaque_etag(a) == opaque_etag(b); }

// A listing of a whole tree at once.
struct TreeListing {
  bool served = false;  // false: the store does not list whole trees (refused, or too large)
  std::optional<std::vector<DavEntry>> entries;  // none: the folder does not exist
};

class RemoteStore {
 public:
  virtual ~RemoteStore() = default;
  // None: the folder does not exist. Else its direct content, the folder itself left out.
  virtual Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) = 0;
  virtual Result<RemoteFile, NextcloudError> get(std::string_view path) = 0;
  // With an expected ETag: only over exactly that version (a weak one stands for its opaque
  // tag); without: only when absent. Gives the file's new ETag.
  virtual Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                                  const std::optional<std::string>& expected) = 0;
  virtual Status<NextcloudError> mkcol(std::string_view folder) = 0;
  // With an ETag: only when the file still has it. A file already gone is a success.
  virtual Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) = 0;
  // Everything below the folder, at any depth, in one listing, where the store can do that.
  virtual Result<TreeListing, NextcloudError> list_tree(std::string_view) { return TreeListing{}; }
  // The folder's own ETag; empty when the store cannot tell.
  virtual Result<std::string, NextcloudError> folder_etag(std::string_view) { return std::string(); }
};

}  // namespace tavrin
