// What the storage layer reads of a notebook's share marker (.share.json of a received share):
// who shared it and whether only for viewing. The marker itself belongs to the synchronisation;
// the storage operations take its reader as a function so that they need nothing else of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavrin {

struct ShareInfo {
  std::string owner_name;
  bool read_only = false;
};

// The share marker of a notebook directory; none when it has none or it cannot be read.
using ShareMarkerReader = std::function<std::optional<ShareInfo>(const std::filesystem::path& dir)>;

// A reader for a program without synchronisation: no notebook is shared.
inline std::optional<ShareInfo> no_share_marker(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tavrin
