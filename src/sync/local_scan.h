// The local side of a synchronisation round: the walk over the local root that lists every
// synchronised file with its size, modification time and content hash; the recording of a
// file's FileState once both sides are in step; the merge-base copies of page files in
// ".sync-base"; the write of a downloaded or merged file that refuses to overwrite a local file
// which changed meanwhile; the move into ".trash"; and the small helpers the round builds
// names and hashes with.
//
// A file or folder that exists but cannot be read is not the same as one that is gone: the
// scan reports such paths apart, so that the round never takes them for deletions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"
#include "sync/nextcloud_http.h"
#include "sync/sync_state.h"

namespace tavrin {

inline constexpr std::string_view kSyncBaseDirName = ".sync-base";
// Files above this size are not read by the scan; such a file counts as unreadable.
inline constexpr uint64_t kMaxSyncedFileBytes = 512ull * 1024 * 1024;

struct LocalFile {
  std::string hash;   // sync_sha256_hex of the content (taken from the FileState when reusable)
  uint64_t size = 0;
  uint64_t mtime = 0;    // nanoseconds since 1970; 0 before 1970 or when unknown
  bool settled = false;  // modified at least 2 s before the scan looked at it
};

// Relative path -> what the scan saw.
using LocalFiles = std::map<std::string, LocalFile>;
// Relative paths that exist but could not be read: files, and folders whose listing failed or
// ended early ("" for the root itself).
using UnreadablePaths = std::set<std::string>;

// What record_file_state takes of a local file's metadata.
struct LocalFileMeta {
  uint64_t size = 0;
  uint64_t mtime = 0;
};

// SHA-256 of the bytes as 64 lowercase hex digits.
std::string sync_sha256_hex(std::string_view bytes);
// The local root with each "/"-separated component of path appended in turn.
std::filesystem::path local_path(const std::filesystem::path& local_root, std::string_view path);
// The metadata of the file itself (a symbolic link not followed), or none.
std::optional<LocalFileMeta> local_file_meta(const std::filesystem::path& file);

// Adds every synchronised file in scope below `folder` (whose relative path is `prefix`) to
// `result`; what exists but cannot be read goes to `unreadable` when given. Never fails.
void scan_local_tree(const std::filesystem::path& folder, const std::string& prefix, const SyncState& state,
                     const std::optional<std::string>& filter, LocalFiles& result,
                     UnreadablePaths* unreadable = nullptr);
// Whether path is, or lies below, one of the unreadable paths.
bool covered_by_unreadable(const UnreadablePaths& unreadable, std::string_view path);

// Sets the FileState of path from the bytes now in step on both sides and the server's ETag.
void record_file_state(const std::filesystem::path& root, SyncState& state, const std::string& path,
                       std::string_view bytes, std::string etag, const std::optional<LocalFileMeta>& metadata);

// Stores bytes as the merge-base copy `hash` unless one exists; failures are ignored.
void write_base_copy(const std::filesystem::path& root, const std::string& hash, std::string_view bytes);
// The merge base of a tracked page file, or none (also for a damaged copy).
std::optional<std::string> read_base_copy(const std::filesystem::path& root, const SyncState& state,
                                          const std::string& path);
// Removes the copies no page file of state names.
void prune_sync_base(const std::filesystem::path& root, const SyncState& state);

// Writes bytes to path only when the local file still has the content hash `expected`, or,
// with none expected, when there is no file. A file that exists but cannot be read is left
// alone either way. True when written.
Result<bool, NextcloudError> write_local_if_unchanged(const std::filesystem::path& root, std::string_view path,
                                                      std::string_view bytes,
                                                      const std::optional<std::string>& expected);

// Moves source to root/.trash/name (".trash" created and set to 0700).
Status<IoError> move_to_trash(const std::filesystem::path& root, const std::filesystem::path& source,
                              std::string_view name);

// Whole seconds since the epoch, 0 before it.
uint64_t now_unix_seconds();
// path with every trailing ".json" removed.
std::string split_json_suffix(std::string_view path);

}  // namespace tavrin
