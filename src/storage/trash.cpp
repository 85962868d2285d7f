/*
 * Deletes, restores and purges notebooks by renaming directories between a storage root and its
 * trash folder. Moving in and out both resolve the paths first and compare parent directories, so
 * that links and ".." cannot disguise where something lies, and both end in a rename of the
 * resolved path. The move into the trash records its time twice, in the entry's name and as its
 * modification time; purge_trash reads the name first and falls back on the other. The purge works
 * through one open directory descriptor instead of full paths.
 */
#include "storage/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "i18n/i18n.h"
#include "format/manifest_file.h"
#include "model/manifest_records.h"
#include "storage/fs_ops.h"
#include "storage/manifest_read.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Unlike weakly_canonical this fails when a part of the path does not exist. Paths are compared
// component by component, so both sides of a parent check must have been resolved this way.
Result<fs::path, StorageError> canonical_path(const fs::path& p) {
  std::error_code ec;
  fs::path resolved = fs::canonical(p, ec);
  if (ec) return make_error(StorageError(IoError::from_errno(ec.value())));
  return resolved;
}

std::string path_text(const fs::path& p) { return p.string(); }

}  // namespace

Result<fs::path, StorageError> move_notebook_to_trash(const fs::path& dir, const fs::path& root,
                                                      const WallClock& clock) {
  if (!stat_path(dir)) {
    return make_error(StorageError(StorageError::InvalidManifest{
        format_named(tr("Verzeichnis '{path}' existiert nicht"), {{"path", path_text(dir)}})}));
  }
  // Has to look at the path as given: canonical_path below resolves a link to its target, after
  // which nothing would show that a link was named.
  const std::optional<struct stat> own = lstat_path(dir);
  if (!own) return make_error(StorageError(IoError::from_errno(errno)));
  if (S_ISLNK(own->st_mode)) {
    return make_error(StorageError(StorageError::InvalidManifest{
        format_named(tr("Pfad '{path}' ist ein Symlink und darf nicht gelöscht werden"), {{"path", path_text(dir)}})}));
  }
  Result<fs::path, StorageError> resolved_root = canonical_path(root);
  if (!resolved_root) return make_error(std::move(resolved_root).error());
  Result<fs::path, StorageError> resolved_dir = canonical_path(dir);
  if (!resolved_dir) return make_error(std::move(resolved_dir).error());
  // Exactly one level is accepted. The root itself fails because its parent is another directory,
  // and so does a folder deeper inside a notebook.
  if (resolved_dir->parent_path() != *resolved_root) {
    return make_error(StorageError(StorageError::PathTraversal{
        format_named(tr("Pfad '{path}' liegt nicht direkt unter Basis-Verzeichnis '{base}'"),
                     {{"path", path_text(dir)}, {"base", path_text(root)}})}));
  }
  if (!stat_path(*resolved_dir / kManifestFileName)) {
    return make_error(StorageError(StorageError::InvalidManifest{
        format_named(tr("Verzeichnis '{path}' enthält kein manifest.json"), {{"path", path_text(dir)}})}));
  }
  const fs::path trash = *resolved_root / kTrashDirName;
  Status<IoError> made = create_private_dir(trash);
  if (!made) return make_error(StorageError(made.error()));

  const std::string name = resolved_dir->filename().native();
  const WallTime now = clock.now();
  // A notebook "Physik" deleted at second 1700000000 becomes Physik_1700000000. A name that is not
  // valid UTF-8 is replaced by "unknown", and the original name is then not kept in the entry.
  const fs::path target = trash / ((is_valid_utf8(name) ? name : std::string("unknown")) + "_" + std::to_string(now.secs));
  Status<IoError> moved = rename_no_replace(*resolved_dir, target);
  if (!moved) return make_error(StorageError(moved.error()));
  // The purge goes by the modification time when the name holds another underscore (most
  // notebook names do); a rename keeps the old time, and a notebook untouched for a month
  // would be purged at the next start-up. The entry's time is the time it was deleted.
  const struct timespec times[2] = {{static_cast<time_t>(now.secs), static_cast<long>(now.nanos)},
                                    {static_cast<time_t>(now.secs), static_cast<long>(now.nanos)}};
  (void)::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return target;
}

bool is_plain_entry_name(std::string_view name) {
  // The leading dot also rules out .trash itself as a name to restore to.
  if (name.empty() || name.front() == '.') return false;
  // A NUL would end the name early once the path is handed to the system as a C string.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string trash_restore_name(const fs::path& entry) {
  Result<std::string, IoError> text = read_regular_file(entry / kManifestFileName, kMaxManifestFileBytes);
  if (!text || !is_valid_utf8(*text)) return "restored";
  const std::string own = entry.filename().native();
  // The entry's own name still carries the seconds of its deletion, so with an unparsable manifest
  // Physik_1700000000 comes back under that full name.
  const std::string fallback = is_valid_utf8(own) && is_plain_entry_name(own) ? own : std::string("restored");
  Result<NotebookManifest, JsonError> manifest = manifest_from_json_str(*text);
  if (!manifest) return fallback;
  // The id is read from a file that synchronisation or another program may have written: only
  // a plain name may become the directory's name, never a path.
  if (!is_plain_entry_name(manifest->id)) return fallback;
  // The id wins over the folder's former name, so a notebook whose folder was named differently
  // comes back under its id.
  return manifest->id;
}

Result<fs::path, StorageError> restore_from_trash(const fs::path& root, const fs::path& entry, const WallClock& clock) {
  if (!stat_path(entry)) {
    return make_error(StorageError(IoError::custom(
        IoErrorKind::NotFound, format_named(tr("Papierkorb-Eintrag '{path}' existiert nicht"), {{"path", path_text(entry)}}))));
  }
  Result<fs::path, StorageError> resolved_root = canonical_path(root);
  if (!resolved_root) return make_error(std::move(resolved_root).error());
  Result<fs::path, StorageError> resolved_entry = canonical_path(entry);
  if (!resolved_entry) return make_error(std::move(resolved_entry).error());
  const fs::path trash = *resolved_root / kTrashDirName;
  if (!stat_path(trash)) {
    return make_error(StorageError(StorageError::InvalidManifest{std::string(tr("Papierkorb-Verzeichnis existiert nicht"))}));
  }
  Result<fs::path, StorageError> resolved_trash = canonical_path(trash);
  if (!resolved_trash) return make_error(std::move(resolved_trash).error());
  // Both sides are resolved, so an entry that is a link is judged by where it leads and refused
  // unless that is directly in the trash. The trash folder itself is refused as well, its parent
  // being the root.
  if (resolved_entry->parent_path() != *resolved_trash) {
    return make_error(StorageError(StorageError::PathTraversal{
        format_named(tr("Papierkorb-Pfad '{path}' liegt nicht im Papierkorb"), {{"path", path_text(entry)}})}));
  }

  const std::string name = trash_restore_name(*resolved_entry);
  fs::path target = *resolved_root / name;
  // The second name is not tested in turn; the rename below is what decides whether it can be
  // used.
  if (stat_path(target)) target = *resolved_root / (name + "_restored_" + std::to_string(clock.now().secs));
  Status<IoError> moved = rename_no_replace(*resolved_entry, target);
  if (!moved) return make_error(StorageError(moved.error()));
  return target;
}

std::optional<uint64_t> trash_time_from_name(std::string_view name) {
  // Only the first underscore counts: Physik_1700000000 gives 1700000000, but for
  // Mein_Heft_1700000000 the rest is "Heft_1700000000", which is not a number, and the result is
  // none.
  const size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  const std::string_view rest = name.substr(underscore + 1);
  if (rest.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. UINT64_MAX ends in 5: with all its other digits read,
    // a final 5 still passes, while a 6 makes the limit one smaller than value and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void purge_trash(const fs::path& root, const WallClock& clock) {
  const fs::path trash = root / kTrashDirName;
  // O_NOFOLLOW makes the open fail when .trash is a link, and the descriptor keeps later steps in
  // this directory even if the path is changed meanwhile.
  const int fd = ::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // On success the listing owns fd and closedir closes it, so it must stay open until the last
  // removal; only on failure is fd closed by hand.
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  // Names are gathered before anything is removed, because changing a directory while readdir
  // walks it leaves open which entries are still returned.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(listing)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  const uint64_t now = clock.now().secs;
  for (const std::string& name : names) {
    std::optional<uint64_t> at = trash_time_from_name(name);
    if (!at) {
      struct stat st{};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // A time before 1970 becomes 0 and so counts as very old. Cast directly, a negative value
      // would turn into a huge number and look like the future.
      at = st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec);
    }
    // The future test comes first because the subtraction is unsigned and would wrap around. With
    // now at 10000000, an entry from 7408000 is exactly 2592000 old and goes; one from 7408001
    // stays.
    if (*at > now || now - *at < kTrashKeepSecs) continue;
    (void)remove_tree_at(fd, name.c_str());
  }
  ::closedir(listing);
}

}  // namespace tavrin
