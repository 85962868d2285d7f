/*
 * Converts a notebook's share marker to compact JSON and reads it back from the folder. Reading is
 * all or nothing: a marker is returned only when the entire text parses and the three text keys
 * were seen.
 */
#include "storage/share_marker.h"

#include <set>
#include <system_error>

#include "json/reader.h"
#include "json/writer.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

std::string share_marker_json(const ShareMarker& marker) {
  std::string out = "{\"share_id\":";
  append_json_string(out, marker.share_id);
  out += ",\"owner\":";
  append_json_string(out, marker.owner);
  out += ",\"owner_name\":";
  append_json_string(out, marker.owner_name);
  out += ",\"read_only\":";
  out += marker.read_only ? "true" : "false";
  out += "}";
  return out;
}

std::optional<ShareMarker> read_share_marker(const fs::path& folder) {
  const fs::path file = folder / kShareMarkerFile;
  std::error_code ec;
  // read_file_bytes opens in blocking mode, so a FIFO of this name is turned away beforehand.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const Result<std::string, IoError> read = read_file_bytes(file);
  if (!read) return std::nullopt;
  const std::string& bytes = *read;

  ShareMarker marker;
  std::set<std::string> seen;
  json::Reader reader(bytes, true);
  const bool ok = reader.read_map([&](json::Reader& r, const std::string& key) {
    // A repeated key fails the whole marker, even one that is otherwise ignored.
    if (!seen.insert(key).second) return false;
    if (key == "share_id") return r.read_string(marker.share_id);
    if (key == "owner") return r.read_string(marker.owner);
    if (key == "owner_name") return r.read_string(marker.owner_name);
    if (key == "read_only") return r.read_bool(marker.read_only);
    // The value of an unknown key must still be consumed to bring the reader to the next key.
    JsonValue ignored;
    return r.parse_value(ignored);
  });
  if (!ok || !reader.finish()) return std::nullopt;
  // read_only may be absent and then stays false.
  if (!seen.contains("share_id") || !seen.contains("owner") || !seen.contains("owner_name")) return std::nullopt;
  return marker;
}

}  // namespace tavrin
