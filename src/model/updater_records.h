// The records of the release server that travel outside the updater: plain values.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// One file attached to a release, as the release API lists it.
struct GiteaAsset {
  uint64_t id = 0;
  std::string name;  // the file name
  uint64_t size = 0;  // bytes
  uint64_t download_count = 0;
  std::string browser_download_url;
  friend bool operator==(const GiteaAsset&, const GiteaAsset&) = default;
};

}  // namespace tavrin
