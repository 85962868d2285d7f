// The WebDAV listing reader over any bytes, read as the listing of the store's root and of a
// folder in it: every entry the sync acts on (a file or folder it keeps in step) is a path
// relative to the store's root with no empty, "." or ".." component. The listing itself may hand
// on other names; the sync's own tests of names leave them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sync/dav_listing.h"
#include "sync/sync_state.h"

using namespace tavrin;

namespace {

void require_relative(const std::string& path) {
  fuzz::require(!path.empty(), "an entry has a path");
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(start, slash == std::string::npos ? slash : slash - start);
    fuzz::require(!part.empty() && part != "." && part != "..", "every component of an entry names something", path);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body = fuzz::bytes_of(data, size);
  const Result<std::vector<DavResponse>, std::string> responses = read_multistatus(body);
  if (!responses) return 0;
  for (std::string_view folder : {std::string_view(), std::string_view("heft")}) {
    const Result<std::vector<DavEntry>, std::string> entries =
        listing_entries(*responses, "/remote.php/dav/files/anna/tavrin/", folder);
    if (!entries) continue;
    for (const DavEntry& e : *entries) {
      if (is_synced_file(e.path) || is_synced_dir(e.path)) require_relative(e.path);
    }
  }
  return 0;
}
