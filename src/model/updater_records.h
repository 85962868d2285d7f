// The records of the release server that travel outside the updater: plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// One release, as the release API returns the latest one.
struct GiteaRelease {
  uint64_t id = 0;
  std::string tag_name;
  std::string name;
  std::string body;  // the release notes
  bool prerelease = false;
  std::optional<std::string> published_at;
  std::string html_url;  // the release's web page
  std::vector<GiteaAsset> assets;
  friend bool operator==(const GiteaRelease&, const GiteaRelease&) = default;
};

}  // namespace tavrin
