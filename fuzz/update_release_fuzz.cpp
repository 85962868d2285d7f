// The release server's answer over any bytes, and the names of its assets: a release that is
// read gives asset names that, once accepted, are one plain file name for the download folder
// (not empty, no separator, no "..", no NUL, not hidden), and an installable one is also
// accepted as a plain name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "update/download.h"
#include "update/release_check.h"

using namespace tavrin;

namespace {

void check_name(std::string_view raw) {
  const Result<std::string, std::string> name = validate_asset_name(raw);
  if (name) {
    const std::string& n = *name;
    fuzz::require(!n.empty() && n[0] != '.', "an accepted name is not empty and not hidden", n);
    fuzz::require(n.find('/') == std::string::npos && n.find('\\') == std::string::npos, "no separator", n);
    fuzz::require(n.find("..") == std::string::npos && n.find('\0') == std::string::npos, "no parent, no NUL", n);
    fuzz::require(validate_asset_name(n).ok() && *validate_asset_name(n) == n, "an accepted name stays as it is", n);
  }
  const Result<std::string, std::string> installable = check_installable_asset(raw);
  if (installable) fuzz::require(name && *name == *installable, "an installable name is an accepted name", raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  check_name(bytes);
  const Result<GiteaRelease, std::string> release = read_release_json(bytes);
  if (release) {
    for (const GiteaAsset& asset : release->assets) check_name(asset.name);
  }
  return 0;
}
