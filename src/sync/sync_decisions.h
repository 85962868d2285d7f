// What a round does with one path: compares the local file as the scan saw it (L), the
// server's file as the listing saw it (R) and the path's FileState from the last time both were
// in step (S), and uploads, downloads, deletes on the server, moves the local file to the
// trash, forgets or refreshes the record, or resolves a change on both sides by a three-way
// merge, the replacement of a blank page or a conflict copy.
//
// Nothing local is overwritten unless it still has the content the scan saw; nothing on the
// server is overwritten or deleted unless it still has the listed ETag; a local path that
// exists but could not be read is never taken as deleted; a file changed on both sides that
// cannot be merged keeps the server's version beside the local one; a downloaded picture or
// PDF is used only when its bytes match its SHA-256 name. A step that cannot complete safely
// now leaves the path for a later round.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sync/local_scan.h"
#include "sync/nextcloud_http.h"
#include "sync/remote_store.h"
#include "sync/sync_round.h"
#include "sync/sync_state.h"

namespace tavrin {

// One round's working set, owned by sync_once and lent to the per-path steps.
struct SyncRound {
  RemoteStore& store;
  std::filesystem::path local_root;
  SyncState& state;
  const RoundOptions& options;
  Report report;
  std::map<std::string, std::string> remote_files;  // path -> listed (or reused) ETag
  std::map<std::string, std::string> new_dirs;      // replaces state.dirs at the end
  std::set<std::string> server_folders;
  LocalFiles local_files;
  UnreadablePaths unreadable;
  std::optional<std::string> trash_folder;  // "sync_{seconds}", fixed at first use
  bool probed_etags = false;                // asked this round whether folder ETags cover subfolders
};

// Leaves path for a later round: counts it and drops its ancestor folders from the new folder
// map, so the next round lists them again.
void defer_path(SyncRound& round, std::string_view path);

// Decides and fully handles one path. An error ends the round.
Status<NextcloudError> sync_path(SyncRound& round, const std::string& path);

// The transfer steps; a deferral and, read-only, doing nothing are successes.
Status<NextcloudError> upload_file(SyncRound& round, const std::string& path, const std::optional<std::string>& etag);
Status<NextcloudError> download_file(SyncRound& round, const std::string& path, const std::string& listed_etag,
                                     const std::optional<std::string>& expected_hash);
Status<NextcloudError> delete_remote_file(SyncRound& round, const std::string& path, const std::string& etag);

// Whether a conflict copy of the file with exactly these bytes lies beside it already.
bool has_identical_conflict_copy(const std::filesystem::path& local_root, std::string_view stem,
                                 std::string_view bytes);

// True when the bytes may stand under path: a picture or PDF of an assets folder must match
// its SHA-256 name; every other file passes.
bool asset_matches_name(std::string_view path, std::string_view bytes);

}  // namespace tavrin
