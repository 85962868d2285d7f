/*
 * Builds the library list by walking the storage root once and turning its visible directories
 * into entries, filled from the manifest summary or, when something stands in the way, marked
 * damaged with the reason. The checks in scan_library run in a fixed order and each can end the
 * handling of a directory, so a manifest is read only after the link and lookup checks have
 * passed. Sorting comes last, over readable and damaged entries together. Renaming and restoring
 * work on one notebook directory and leave any list already built as it is.
 */
#include "storage/library_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "model/document.h"
#include "i18n/i18n.h"
#include "format/manifest_file.h"
#include "storage/manifest_read.h"
#include "storage/manifest_summary_read.h"
#include "storage/page_save.h"
#include "storage/fs_ops.h"
#include "storage/share_marker.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// The directory's own modification time takes the place of the manifest's, so a damaged notebook
// still sorts by age. If it cannot be read, or is not after 1970, modified_at stays 0 and the
// entry sorts to the end; a negative time would otherwise turn into a huge unsigned one and sort
// first.
LibraryEntry damaged_entry(const std::string& name, const fs::path& dir, std::string title, std::string error) {
  LibraryEntry e;
  e.name = name;
  e.title = std::move(title);
  e.error = std::move(error);
  e.damaged = true;
  if (const std::optional<struct stat> st = stat_path(dir); st && st->st_mtim.tv_sec > 0) {
    e.modified_at = static_cast<uint64_t>(st->st_mtim.tv_sec);
  }
  return e;
}

}  // namespace

std::vector<LibraryEntry> scan_library(const fs::path& root) {
  std::vector<LibraryEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that breaks off partway still returns the entries gathered so far, sorted.
    if (ec) break;
    const fs::path dir = root / it->path().filename();
    const std::optional<struct stat> st = stat_path(dir);
    // Plain files in the root, library.json among them, drop out here.
    if (!st || !S_ISDIR(st->st_mode)) continue;
    const std::string raw = it->path().filename().native();
    // `dir` keeps the raw bytes, so a directory whose name is not UTF-8 is still examined; only
    // `name` becomes empty. front() needs a non-empty string, hence the test before it.
    const std::string name = is_valid_utf8(raw) ? raw : std::string();
    if (!name.empty() && name.front() == '.') continue;
    if (Status<StorageError> own = refuse_linked_notebook(dir); !own) {
      // Listed, so that the person sees why it does not open; its target is never read.
      entries.push_back(damaged_entry(name, dir, format_named(tr("⚠️ {name} (symbolischer Link)"), {{"name", name}}),
                                      own.error().display()));
      continue;
    }
    // Three outcomes are told apart: the lookup failed, there is no manifest, or there is one.
    const Result<bool, IoError> looked = look_up_manifest(dir);
    if (!looked) {
      // Not a notebook without a manifest: a folder this user may not look into.
      entries.push_back(damaged_entry(name, dir, format_named(tr("⚠️ {name} (nicht lesbar)"), {{"name", name}}),
                                      StorageError(looked.error()).display()));
      continue;
    }
    const bool has_manifest = *looked;
    // Has to come before the next check, which would list a share still waiting for its manifest
    // as damaged.
    if (name.rfind("@share-", 0) == 0 && !has_manifest) continue;
    if (!has_manifest) {
      entries.push_back(damaged_entry(name, dir, format_named(tr("⚠️ {name} (Beschädigt - kein Manifest)"), {{"name", name}}),
                                      std::string(tr("Keine manifest.json vorhanden"))));
      continue;
    }
    // Only what the list shows: a long notebook's pages are counted, not built.
    Result<ManifestSummary, StorageError> read = read_manifest_summary(dir);
    if (!read) {
      entries.push_back(damaged_entry(name, dir, format_named(tr("⚠️ {name} (Beschädigt)"), {{"name", name}}),
                                      read.error().display()));
      continue;
    }
    ManifestSummary& m = *read;
    LibraryEntry e;
    e.name = std::move(m.id);
    e.title = std::move(m.title);
    e.page_count = m.page_count;
    e.modified_at = m.modified_at;
    // Without a marker both fields keep their defaults: no owner, and not view-only.
    if (std::optional<ShareMarker> share = read_share_marker(dir)) {
      e.shared_by = share->owner_name;
      e.read_only = share->read_only;
    }
    entries.push_back(std::move(e));
  }
  sort_library_entries(entries);
  return entries;
}

// The comparison must be strict: with >= two equal times would each come before the other, which
// std::stable_sort does not allow.
void sort_library_entries(std::vector<LibraryEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LibraryEntry& a, const LibraryEntry& b) { return a.modified_at > b.modified_at; });
}

// Changes the caller's object before saving it, so after an error `manifest` holds the new title
// and time although the save did not succeed.
Status<StorageError> rename_notebook(const fs::path& dir, NotebookManifest& manifest, std::string_view new_title,
                                     const WallClock& clock) {
  manifest.title = std::string(new_title);
  manifest.modified_at = clock.now().secs;
  return save_manifest(dir, manifest);
}

Status<StorageError> restore_manifest_backup(const fs::path& dir) {
  const fs::path backup = dir / kManifestBackupName;
  // Tested first so that a missing backup gets its own message instead of a general I/O error from
  // the copy.
  if (!stat_path(backup)) {
    return make_error(StorageError(StorageError::InvalidManifest{std::string(tr("Keine Sicherungskopie (manifest.json.bak) vorhanden"))}));
  }
  Status<IoError> copied = copy_file_plain(backup, dir / kManifestFileName);
  if (!copied) return make_error(StorageError(copied.error()));
  return Unit{};
}

}  // namespace tavrin
