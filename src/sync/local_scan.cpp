/*
 * Compares and changes the local files of a sync round against the recorded SyncState. The scan
 * walks the tree and hashes content, reusing a recorded hash where size and time still match;
 * record_file_state writes the records that make this reuse possible. For page files it also
 * stores the agreed bytes under their hash, which read_base_copy later checks and prune_sync_base
 * clears once no record names them. Writes go through a hash comparison under the file's turn, so
 * a local edit made since the scan wins over the incoming bytes.
 */
#include "sync/local_scan.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "base/text.h"
#include "base/wall_clock.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/file_turn.h"
#include "storage/fs_ops.h"
#include "storage/read_file.h"
#include "storage/trash.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A file changed more recently than this is hashed even if size and time match its record, because
// a second write of equal length within one timestamp step would leave both unchanged.
constexpr uint64_t kSettleNanos = 2'000'000'000;

uint64_t mtime_nanos(const struct stat& st) {
  // A negative time would wrap to a huge unsigned value and look like the far future.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}

uint64_t now_nanos() {
  const WallTime t = system_wall_clock().now();
  return t.secs * 1'000'000'000u + t.nanos;
}

std::string join_rel(const std::string& prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

}  // namespace

std::string sync_sha256_hex(std::string_view bytes) { return hex_digest(sha256(bytes)); }

fs::path local_path(const fs::path& local_root, std::string_view path) {
  fs::path p = local_root;
  size_t i = 0;
  while (i <= path.size()) {
    const size_t slash = std::min(path.find('/', i), path.size());
    // Appending piece by piece keeps the result below the root even with a leading slash, where
    // appending "/x" whole would replace the root. For "a/b" the loop appends "a", moves i to 2,
    // appends "b" and ends with i at 4.
    p /= std::string(path.substr(i, slash - i));
    i = slash + 1;
  }
  return p;
}

std::optional<LocalFileMeta> local_file_meta(const fs::path& file) {
  std::optional<struct stat> st = lstat_path(file);
  if (!st) return std::nullopt;
  return LocalFileMeta{static_cast<uint64_t>(st->st_size), mtime_nanos(*st)};
}

void scan_local_tree(const fs::path& folder, const std::string& prefix, const SyncState& state,
                     const std::optional<std::string>& filter, LocalFiles& result, UnreadablePaths* unreadable) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    // A folder that is gone, or is no longer a folder, is a true absence and goes unreported;
    // other errors, such as missing permission, leave its content unknown.
    if (unreadable && errno != ENOENT && errno != ENOTDIR) unreadable->insert(prefix);
    return;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each turn because the calls in the loop body, the recursion included, may leave
    // it set.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // An error that ends the listing: what was not seen may still be there.
      if (errno != 0 && unreadable) unreadable->insert(prefix);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    const std::string rel = join_rel(prefix, name);
    const fs::path full = folder / std::string(name);

    unsigned char type = entry->d_type;
    std::optional<struct stat> st;
    // Some file systems do not fill in d_type, so the type must then come from lstat.
    if (type == DT_UNKNOWN) {
      st = lstat_path(full);
      if (!st) continue;
      type = S_ISDIR(st->st_mode) ? DT_DIR : S_ISREG(st->st_mode) ? DT_REG : S_ISLNK(st->st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    if (!sync_path_in_scope(rel, filter)) continue;
    if (type == DT_LNK) {
      // Not followed, but there: what is tracked under that name must not count as deleted.
      if (unreadable && (is_synced_dir(rel) || is_synced_file(rel))) unreadable->insert(rel);
      continue;
    }
    if (type == DT_DIR) {
      if (is_synced_dir(rel)) scan_local_tree(full, rel, state, filter, result, unreadable);
      continue;
    }
    if (type != DT_REG || !is_synced_file(rel)) continue;
    if (!st) st = lstat_path(full);
    // The file may have vanished or changed its kind since readdir named it. Only a failed lstat
    // is reported as unreadable.
    if (!st || !S_ISREG(st->st_mode)) {
      if (!st && unreadable) unreadable->insert(rel);
      continue;
    }
    LocalFile file;
    file.size = static_cast<uint64_t>(st->st_size);
    file.mtime = mtime_nanos(*st);
    const uint64_t now = now_nanos();
    // The first test guards the subtraction: a time in the future would wrap the unsigned
    // difference and pass as old. Such a file is never settled and is hashed on every scan.
    file.settled = file.mtime <= now && now - file.mtime >= kSettleNanos;
    auto known = state.files.find(rel);
    if (file.settled && known != state.files.end() && known->second.size == file.size &&
        known->second.mtime == file.mtime) {
      file.hash = known->second.hash;
    } else {
      Result<std::string, IoError> bytes = read_regular_file(full, kMaxSyncedFileBytes);
      if (!bytes) {
        if (unreadable) unreadable->insert(rel);
        continue;
      }
      file.hash = sync_sha256_hex(*bytes);
    }
    result[rel] = std::move(file);
  }
  ::closedir(dir);
}

bool covered_by_unreadable(const UnreadablePaths& unreadable, std::string_view path) {
  if (unreadable.empty()) return false;
  // An unreadable root covers everything. Otherwise "a/b/c.json" is looked up as "a", then "a/b",
  // then in full, so an entry "a/bc" does not match by mere prefix.
  if (unreadable.count("") != 0) return true;
  // Every ancestor of the path, and the path itself.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    if (unreadable.count(std::string(path.substr(0, slash))) != 0) return true;
  }
  return unreadable.count(std::string(path)) != 0;
}

void record_file_state(const fs::path& root, SyncState& state, const std::string& path, std::string_view bytes,
                       std::string etag, const std::optional<LocalFileMeta>& metadata) {
  FileState f;
  f.etag = std::move(etag);
  f.hash = sync_sha256_hex(bytes);
  f.size = metadata ? metadata->size : bytes.size();
  // Without metadata the time stays 0, which an ordinary file's time does not match, so the next
  // scan hashes the content again.
  f.mtime = metadata ? metadata->mtime : 0;
  // These two kinds of file keep their merge base as text inside the state itself, while page
  // files get a separate copy on disk.
  if (path == "library.json" || path.ends_with("/manifest.json")) f.base = utf8_lossy(bytes);
  if (is_page_file_path(path)) write_base_copy(root, f.hash, bytes);
  state.files[path] = std::move(f);
}

void write_base_copy(const fs::path& root, const std::string& hash, std::string_view bytes) {
  const fs::path dir = root / std::string(kSyncBaseDirName);
  const fs::path target = dir / hash;
  // The name is the content's hash, so an existing copy needs no rewrite, and pages with equal
  // content share one.
  if (stat_path(target)) return;
  if (!create_private_dir(dir)) return;
  (void)write_atomic(target, bytes);
}

std::optional<std::string> read_base_copy(const fs::path& root, const SyncState& state, const std::string& path) {
  auto it = state.files.find(path);
  if (it == state.files.end()) return std::nullopt;
  Result<std::string, IoError> bytes =
      read_regular_file(root / std::string(kSyncBaseDirName) / it->second.hash, kMaxSyncedFileBytes);
  if (!bytes || sync_sha256_hex(*bytes) != it->second.hash) return std::nullopt;
  return std::move(bytes).value();
}

void prune_sync_base(const fs::path& root, const SyncState& state) {
  const fs::path dir = root / std::string(kSyncBaseDirName);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::set<std::string> keep;
  for (const auto& [path, f] : state.files) {
    if (is_page_file_path(path)) keep.insert(f.hash);
  }
  // Names are collected first and unlinked after the listing is closed, since removing entries
  // during readdir may affect what it still returns.
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name) || keep.count(name) == 0) doomed.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : doomed) (void)::unlink((dir / name).c_str());
}

Result<bool, NextcloudError> write_local_if_unchanged(const fs::path& root, std::string_view path,
                                                      std::string_view bytes,
                                                      const std::optional<std::string>& expected) {
  const fs::path target = local_path(root, path);
  // The program's own saves wait while the file is looked at and replaced, so that none lands
  // between the two and is lost under the replacement.
  const FileTurn turn = take_file_turn(target);
  Result<std::string, IoError> current = read_file_bytes(target);
  if (current) {
    // With no expected hash any existing file blocks the write, even one with the same bytes.
    // False means the local side has moved on; an error is returned only when the write itself
    // fails.
    if (!expected || sync_sha256_hex(*current) != *expected) return false;
  } else if (expected || current.error().kind != IoErrorKind::NotFound) {
    // Gone meanwhile, or there but unreadable: neither is ours to overwrite.
    return false;
  }
  Status<IoError> written = write_atomic(target, bytes);
  if (!written) return make_error(nextcloud_error(NextcloudErrorKind::Other, written.error().display()));
  return true;
}

Status<IoError> move_to_trash(const fs::path& root, const fs::path& source, std::string_view name) {
  const fs::path trash = root / std::string(kTrashDirName);
  Status<IoError> made = create_private_dir(trash);
  if (!made) return made;
  // rename replaces a file already in the trash under this name, so the caller must pass an unused
  // one.
  if (::rename(source.c_str(), (trash / std::string(name)).c_str()) != 0) {
    return make_error(IoError::from_errno(errno));
  }
  return Unit{};
}

uint64_t now_unix_seconds() { return system_wall_clock().now().secs; }

std::string split_json_suffix(std::string_view path) {
  while (path.ends_with(".json")) path.remove_suffix(5);
  return std::string(path);
}

}  // namespace tavrin
