// The reading of a WebDAV folder listing: the multistatus body of a PROPFIND (Depth 1) turned
// into the store's entries. Pure functions over the body, so every rule is testable without a
// server.
//
// Element names are compared by their local part (whatever the prefix); a response counts only
// when one of its statuses says " 200 ". Hrefs are percent-decoded, full URLs are cut at
// "/remote.php/", and only entries under the store's base path are kept, the listed folder
// itself left out. A listing none of whose responses lies under the base path (a reverse proxy
// that hides a path prefix from the server, say) is refused rather than read as empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sync/remote_store.h"

namespace tavrin {

// One usable response of a multistatus body.
struct DavResponse {
  std::string href;  // percent-decoded, surrounding white space removed
  std::string etag;  // surrounding white space removed, quotes kept
  bool is_dir = false;
};

// The responses with a " 200 " status, in document order. A body that is not well-formed XML
// fails with the XML reader's text. No DTD is loaded, no network entity fetched and no entity
// other than the five predefined ones expanded.
Result<std::vector<DavResponse>, std::string> read_multistatus(std::string_view body);

// The entries of the listing of `folder` (store-relative, "" for the root). base_path is the
// decoded path of the store's root URL, ending in "/".
Result<std::vector<DavEntry>, std::string> listing_entries(const std::vector<DavResponse>& responses,
                                                           std::string_view base_path, std::string_view folder);

// The ETag the listing gives the listed folder itself; empty when it gives none.
std::string listed_folder_etag(const std::vector<DavResponse>& responses, std::string_view base_path,
                               std::string_view folder);

}  // namespace tavrin
