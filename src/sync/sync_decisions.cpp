#include "sync/sync_decisions.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "format/manifest_file.h"
#include "format/page_file.h"
#include "format/page_merge.h"
#include "json/value.h"
#include "storage/presence.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/conflict_import.h"
#include "storage/file_turn.h"
#include "storage/fs_ops.h"
#include "storage/library.h"
#include "storage/read_file.h"
#include "storage/trash.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

using Step = Status<NextcloudError>;

Step done() { return Unit{}; }

std::string_view last_component(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_json_merge_file(std::string_view path) {
  return path == "library.json" || path.ends_with("/manifest.json");
}

// Files whose change on both sides is resolved by a copy when no merge takes it: the
// library, the manifests and the stamps. Presence files, open markers and assets (named by
// their content) are simply replaced by the local version.
bool keeps_conflict_copy(std::string_view path) { return is_json_merge_file(path) || path == "stamps.json"; }

Result<std::string, IoError> read_local(const SyncRound& round, std::string_view path) {
  return read_regular_file(local_path(round.local_root, path), kMaxSyncedFileBytes);
}

// The merged JSON still reads as what the file must be.
bool reads_as_record(std::string_view path, const JsonValue& merged) {
  if (path == "library.json") return merged.is_object() && parse_library(json_value_to_vec(merged)).ok();
  return manifest_from_json_value(merged).ok();
}

Step conflict_copy(SyncRound& round, const std::string& path, const std::string& remote_bytes,
                   const std::string& etag) {
  const std::string stem = split_json_suffix(path);
  if (!has_identical_conflict_copy(round.local_root, stem, remote_bytes)) {
    const uint64_t t = now_unix_seconds();
    std::string name = stem + " (conflict " + std::to_string(t) + ").json";
    for (uint64_t n = 1; lstat_path(local_path(round.local_root, name)); ++n) {
      name = stem + " (conflict " + std::to_string(t) + "-" + std::to_string(n) + ").json";
    }
    Status<IoError> written = write_atomic(local_path(round.local_root, name), remote_bytes);
    if (!written) return make_error(nextcloud_error(NextcloudErrorKind::Other, written.error().display()));
    ++round.report.conflicts;
  }
  return upload_file(round, path, etag);
}

// Writes a merge result or the server's version over the local file the scan saw.
Result<bool, NextcloudError> replace_local(SyncRound& round, const std::string& path, std::string_view bytes,
                                           const std::optional<std::string>& expected_hash) {
  // The user may have begun to edit this notebook since the round began: its files wait.
  if (is_held_now(round.options, path)) return false;
  return write_local_if_unchanged(round.local_root, path, bytes, expected_hash);
}

// Merged bytes take the local file's place (left for a later round when it changed meanwhile)
// and go up over the server's copy of `etag`.
Step take_merged(SyncRound& round, const std::string& path, const LocalFile& l, std::string_view merged,
                 const std::string& etag) {
  auto written = replace_local(round, path, merged, l.hash);
  if (!written) return make_error(std::move(written).error());
  if (!*written) {
    defer_path(round, path);
    return done();
  }
  ++round.report.merged;
  round.report.downloaded.push_back(path);
  return upload_file(round, path, etag);
}

Step merge_json_file(SyncRound& round, const std::string& path, const LocalFile& l, const std::string& local_bytes,
                     const std::string& remote_bytes, const std::string& etag) {
  std::optional<JsonValue> base;
  auto s = round.state.files.find(path);
  if (s != round.state.files.end() && s->second.base) {
    if (auto parsed = parse_json_value(*s->second.base)) base = std::move(parsed).value();
  }
  auto local = parse_json_value(local_bytes);
  auto remote = parse_json_value(remote_bytes);
  if (local && remote) {
    const JsonValue merged = merge_json(base ? &*base : nullptr, *local, *remote);
    if (reads_as_record(path, merged)) {
      return take_merged(round, path, l, json_value_to_vec(merged), etag);
    }
  }
  return conflict_copy(round, path, remote_bytes, etag);
}

Step merge_page_file(SyncRound& round, const std::string& path, const LocalFile& l, const std::string& local_bytes,
                     const std::string& remote_bytes, const std::string& etag) {
  auto local_page = page_data_from_json_slice(local_bytes);
  const bool local_blank =
      local_page && local_page->strokes.empty() && local_page->comments.empty() && !local_page->pdf_background;
  const bool remote_blank = is_blank_page(remote_bytes);
  if (local_blank && !remote_blank) {
    auto written = replace_local(round, path, remote_bytes, l.hash);
    if (!written) return make_error(std::move(written).error());
    if (!*written) {
      defer_path(round, path);
      return done();
    }
    record_file_state(round.local_root, round.state, path, remote_bytes, etag, std::nullopt);
    round.report.downloaded.push_back(path);
    return done();
  }
  if (remote_blank) return upload_file(round, path, etag);
  const std::optional<std::string> base = read_base_copy(round.local_root, round.state, path);
  const std::optional<std::string> merged =
      merge_page(base ? std::optional<std::string_view>(*base) : std::nullopt, local_bytes, remote_bytes);
  if (!merged) return conflict_copy(round, path, remote_bytes, etag);
  return take_merged(round, path, l, *merged, etag);
}

// The server's copy of a file the listing named, its ETag the reply's or else the listed one.
// A file gone meanwhile is left for a later round (none).
Result<std::optional<RemoteFile>, NextcloudError> fetch_server_copy(SyncRound& round, const std::string& path,
                                                                    const std::string& listed_etag) {
  auto got = round.store.get(path);
  if (!got) {
    if (got.error().kind != NextcloudErrorKind::NotFound) return make_error(std::move(got).error());
    defer_path(round, path);
    return std::optional<RemoteFile>();
  }
  if (got->etag.empty()) got->etag = listed_etag;
  return std::optional<RemoteFile>(std::move(got).value());
}

// Rows 2 and 8: a change on both sides (or a new file on both).
Step both_changed(SyncRound& round, const std::string& path, const LocalFile& l, const std::string& listed_etag) {
  auto fetched = fetch_server_copy(round, path, listed_etag);
  if (!fetched) return make_error(std::move(fetched).error());
  if (!*fetched) return done();
  const RemoteFile* got = &**fetched;
  const std::string& etag = got->etag;
  auto local = read_local(round, path);
  if (!local || sync_sha256_hex(*local) != l.hash) {
    defer_path(round, path);
    return done();
  }
  if (sync_sha256_hex(got->bytes) == l.hash) {
    record_file_state(round.local_root, round.state, path, *local, etag, std::nullopt);
    return done();
  }
  if (!asset_matches_name(path, got->bytes)) {
    // The server's copy is damaged: ours, when sound, replaces it.
    if (asset_matches_name(path, *local)) return upload_file(round, path, etag);
    defer_path(round, path);
    return done();
  }
  if (is_json_merge_file(path)) return merge_json_file(round, path, l, *local, got->bytes, etag);
  if (parse_synced_page_file_name(last_component(path))) {
    return merge_page_file(round, path, l, *local, got->bytes, etag);
  }
  if (keeps_conflict_copy(path)) return conflict_copy(round, path, got->bytes, etag);
  return upload_file(round, path, etag);
}

// Row 3: unchanged here, deleted on the server.
Step gone_on_server(SyncRound& round, const std::string& path, const LocalFile& l) {
  const fs::path file = local_path(round.local_root, path);
  if (is_held_now(round.options, path)) {
    defer_path(round, path);
    return done();
  }
  // A save landing between the look and the move would go to the trash with the file.
  const FileTurn turn = take_file_turn(file);
  auto local = read_local(round, path);
  if (!local || sync_sha256_hex(*local) != l.hash) {
    defer_path(round, path);
    return done();
  }
  if (is_presence_file_name(last_component(path))) {
    if (::unlink(file.c_str()) != 0) {
      defer_path(round, path);
      return done();
    }
  } else {
    if (!round.trash_folder) round.trash_folder = "sync_" + std::to_string(now_unix_seconds());
    const fs::path dest = local_path(round.local_root / std::string(kTrashDirName) / *round.trash_folder, path);
    if (!create_private_dir(dest.parent_path()) || ::rename(file.c_str(), dest.c_str()) != 0) {
      defer_path(round, path);
      return done();
    }
  }
  round.state.files.erase(path);
  ++round.report.deleted_local;
  return done();
}

// Row 5: in step; refresh the record's metadata and make sure the merge base is there.
void unchanged(SyncRound& round, const std::string& path, const LocalFile& l) {
  auto s = round.state.files.find(path);
  if (l.settled) {
    s->second.size = l.size;
    s->second.mtime = l.mtime;
  }
  if (is_page_file_path(path) && !stat_path(round.local_root / std::string(kSyncBaseDirName) / l.hash)) {
    auto local = read_local(round, path);
    if (local && sync_sha256_hex(*local) == l.hash) write_base_copy(round.local_root, l.hash, *local);
  }
}

}  // namespace

void defer_path(SyncRound& round, std::string_view path) {
  ++round.report.deferred;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    round.new_dirs.erase(std::string(path.substr(0, slash)));
  }
}

bool asset_matches_name(std::string_view path, std::string_view bytes) {
  const std::string_view name = last_component(path);
  const size_t slash = path.find('/');
  const bool in_assets = slash != std::string_view::npos && path.substr(slash + 1).starts_with("assets/");
  if (!in_assets || !is_asset_file_name(name)) return true;
  return sync_sha256_hex(bytes) == name.substr(0, 64);
}

Step upload_file(SyncRound& round, const std::string& path, const std::optional<std::string>& etag) {
  if (round.options.read_only) return done();
  const fs::path file = local_path(round.local_root, path);
  // Metadata first: a write after it shows as a changed time at the next scan.
  const std::optional<LocalFileMeta> meta = local_file_meta(file);
  auto bytes = read_regular_file(file, kMaxSyncedFileBytes);
  if (!bytes) {
    defer_path(round, path);
    return done();
  }
  bool made_folder = false;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (round.server_folders.count(folder) != 0) continue;
    Status<NextcloudError> made = round.store.mkcol(folder);
    if (!made) return made;
    round.server_folders.insert(folder);
    made_folder = true;
  }
  // Whether the server's folder ETags cover everything below them is seen at an upload two
  // levels below the root that creates no folder: only such ETags move the root's own. Read
  // right before and after the upload, so that hardly anything else can have moved it; asked
  // once a round until the answer is known. A failed look leaves the question open.
  std::string root_before;
  if (!round.state.server.subtree_etags && !round.probed_etags && !made_folder &&
      path.find('/') != std::string::npos) {
    round.probed_etags = true;
    if (auto tag = round.store.folder_etag("")) root_before = std::move(tag).value();
  }
  auto put = round.store.put(path, *bytes, etag);
  if (!put) {
    if (put.error().kind == NextcloudErrorKind::Changed) {
      defer_path(round, path);
      return done();
    }
    return make_error(std::move(put).error());
  }
  if (!root_before.empty()) {
    if (auto after = round.store.folder_etag(""); after && !after->empty()) {
      round.state.server.subtree_etags = !same_etag(root_before, *after);
    }
  }
  record_file_state(round.local_root, round.state, path, *bytes, std::move(put).value(), meta);
  ++round.report.uploaded;
  return done();
}

Step download_file(SyncRound& round, const std::string& path, const std::string& listed_etag,
                   const std::optional<std::string>& expected_hash) {
  auto fetched = fetch_server_copy(round, path, listed_etag);
  if (!fetched) return make_error(std::move(fetched).error());
  if (!*fetched) return done();
  const RemoteFile* got = &**fetched;
  const std::string& etag = got->etag;
  if (!asset_matches_name(path, got->bytes)) {
    // Never used: a local copy (in step until now) goes back up over the damaged one.
    if (expected_hash) return upload_file(round, path, etag);
    defer_path(round, path);
    return done();
  }
  auto written = replace_local(round, path, got->bytes, expected_hash);
  if (!written) return make_error(std::move(written).error());
  if (!*written) {
    defer_path(round, path);
    return done();
  }
  record_file_state(round.local_root, round.state, path, got->bytes, etag, std::nullopt);
  round.report.downloaded.push_back(path);
  return done();
}

Step delete_remote_file(SyncRound& round, const std::string& path, const std::string& etag) {
  if (round.options.read_only) return done();
  Status<NextcloudError> deleted = round.store.del(path, etag);
  if (!deleted) {
    if (deleted.error().kind == NextcloudErrorKind::Changed) {
      defer_path(round, path);
      return done();
    }
    return deleted;
  }
  round.state.files.erase(path);
  ++round.report.deleted_remote;
  return done();
}

bool has_identical_conflict_copy(const fs::path& local_root, std::string_view stem, std::string_view bytes) {
  const size_t slash = stem.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : stem.substr(0, slash);
  const std::string name(slash == std::string_view::npos ? stem : stem.substr(slash + 1));
  const fs::path dir = folder.empty() ? local_root : local_path(local_root, folder);
  const std::string start = name + " (conflict ";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view entry_name = entry->d_name;
    if (!is_valid_utf8(entry_name) || !entry_name.starts_with(start)) continue;
    auto content = read_regular_file(dir / std::string(entry_name), kMaxSyncedFileBytes);
    if (content && *content == bytes) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

Step sync_path(SyncRound& round, const std::string& path) {
  auto l_it = round.local_files.find(path);
  auto r_it = round.remote_files.find(path);
  auto s_it = round.state.files.find(path);
  const LocalFile* l = l_it == round.local_files.end() ? nullptr : &l_it->second;
  const std::string* r = r_it == round.remote_files.end() ? nullptr : &r_it->second;
  const FileState* s = s_it == round.state.files.end() ? nullptr : &s_it->second;
  const bool held = is_held_path(round.options, path);
  auto defer = [&] {
    defer_path(round, path);
    return done();
  };

  // There but unreadable is not deleted: nothing of it is decided until it can be read.
  if (!l && covered_by_unreadable(round.unreadable, path)) return defer();

  if (l && !s && !r) return upload_file(round, path, std::nullopt);                      // row 1
  if (l && !s && r) return held ? defer() : both_changed(round, path, *l, *r);           // row 2
  if (l && s && !r) {
    if (l->hash == s->hash) return held ? defer() : gone_on_server(round, path, *l);     // row 3
    return upload_file(round, path, std::nullopt);                                        // row 4
  }
  if (l && s && r) {
    const bool l_changed = l->hash != s->hash;
    const bool r_changed = !same_etag(*r, s->etag);
    if (!l_changed && !r_changed) {                                                       // row 5
      unchanged(round, path, *l);
      return done();
    }
    if (!l_changed) return held ? defer() : download_file(round, path, *r, l->hash);     // row 6
    if (!r_changed) return upload_file(round, path, *r);                                  // row 7
    return held ? defer() : both_changed(round, path, *l, *r);                            // row 8
  }
  if (!s && r) return held ? defer() : download_file(round, path, *r, std::nullopt);     // row 9
  if (s && !r) {                                                                          // row 10
    round.state.files.erase(path);
    return done();
  }
  if (s && r) {
    if (same_etag(*r, s->etag)) return delete_remote_file(round, path, *r);               // row 11
    return held ? defer() : download_file(round, path, *r, std::nullopt);                // row 12
  }
  return done();
}

}  // namespace tavrin
