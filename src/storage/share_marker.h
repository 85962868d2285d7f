// The marker of a notebook another user shares with this one: ".share.json" in the notebook's
// folder names the share, its owner and whether it is for viewing only. The synchronisation
// writes it; the library scan and the opening of a notebook read it, so that a received
// notebook is listed with its owner and a view-only one opens read-only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::string_view kShareMarkerFile = ".share.json";

struct ShareMarker {
  std::string share_id;
  std::string owner;       // the owner's user id
  std::string owner_name;  // the owner's display name, else the user id
  bool read_only = false;
  friend bool operator==(const ShareMarker&, const ShareMarker&) = default;
};

// The marker in `folder`; none when missing, unreadable or not exactly a marker object.
std::optional<ShareMarker> read_share_marker(const std::filesystem::path& folder);

// The compact JSON of a marker, keys in the order of the record.
std::string share_marker_json(const ShareMarker& marker);

}  // namespace tavrin
