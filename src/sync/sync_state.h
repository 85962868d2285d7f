// The sync state of one local root and server folder pair: what every synchronised file looked
// like when both sides were last in step (its FileState) and the ETag of every synchronised
// server folder. A side whose file differs from its FileState changed since; a file without
// one is new. Kept in nextcloud-sync.json in the data folder (one per received share under
// nextcloud-shares/), as one compact JSON object.
//
// Also the path rules that decide which relative paths of the storage root, and identically
// of the server folder, take part in synchronisation at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

struct FileState {
  std::string etag;  // of the server's copy after the last upload or download
  std::string hash;  // SHA-256 of the bytes at the last sync, 64 lowercase hex digits
  uint64_t size = 0;
  uint64_t mtime = 0;  // nanoseconds since 1970; 0 when unknown
  // Only library.json and manifests: the whole content at the last sync, the base of their
  // three-way merge.
  std::optional<std::string> base;
};

// What a round has found out about how the server lists folders; none until it knows.
struct ServerTraits {
  // A folder's ETag changes with everything below it (Nextcloud), not only with the folder's
  // direct content (Apache's mod_dav: the folder's own size and time).
  std::optional<bool> subtree_etags;
  // The server lists a whole tree in one PROPFIND of Depth infinity (Apache allows it only when
  // configured so; Nextcloud mostly refuses it).
  std::optional<bool> depth_infinity;
};

struct SyncState {
  std::filesystem::path local;  // the storage root
  std::string remote;           // a label of the server folder, compared, never used as an address
  std::map<std::string, FileState> files;  // byte order of keys
  std::map<std::string, std::string> dirs;  // server folder path -> its ETag at the last listing
  ServerTraits server;                      // stored as "server" once something is known
};

// Never fails: an unreadable, damaged or foreign file gives a fresh record.
SyncState load_sync_state(const std::filesystem::path& file, const std::filesystem::path& local_root,
                          std::string_view remote_label);
// The error is the storage error's display text.
Status<std::string> save_sync_state(const SyncState& state, const std::filesystem::path& file);
// The compact JSON of a record (what save_sync_state writes); none when `local` is not UTF-8.
std::optional<std::string> sync_state_json(const SyncState& state);

// The first component of every tracked key that has one, in key order, once per file.
std::vector<std::string> top_level_folders(const SyncState& state);
void forget_folder_state(SyncState& state, std::string_view folder);

// Path rules, on "/"-separated relative paths. The asset and page file names follow the
// storage layer's rules (is_asset_file_name in storage/assets.h, parse_page_file_name in
// storage/conflict_import.h), and presence file names is_presence_file_name (storage/presence.h).
bool sync_path_in_scope(std::string_view path, const std::optional<std::string>& filter);
bool is_synced_file(std::string_view path);
bool is_synced_dir(std::string_view path);
bool is_valid_file_name(std::string_view name);
bool is_page_file_path(std::string_view path);
// A page file name as the sync accepts it: storage's parse_page_file_name (decimal digits,
// leading zeros allowed, below 2^64), and also with a single "+" before the digits. Storage
// keeps refusing the "+": its callers open "page_{id}.json" by the id alone.
std::optional<uint64_t> parse_synced_page_file_name(std::string_view name);

}  // namespace tavrin
