// save_manifest: keeps the previous file as manifest.json.bak, a format-0 file once as
// manifest.json.v0.bak, and merges a version written outside with its own.

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "format/content_registry.h"
#include "format/manifest_file.h"
#include "format/page_merge.h"
#include "json/value.h"
#include "storage/file_turn.h"
#include "storage/fs_ops.h"
#include "storage/atomic_write.h"
#include "storage/manifest_read.h"
#include "storage/page_save.h"
#include "storage/read_file.h"

namespace tavrin {

namespace {

// The merged document when it still reads as a manifest, serialised with its keys in byte
// order; none when our own bytes should be written instead.
std::optional<std::string> merge_with_outside(const std::optional<std::string>& recorded, const std::string& ours,
                                              const std::string& disk) {
  Result<JsonValue, JsonError> local = parse_json_value(ours);
  Result<JsonValue, JsonError> remote = parse_json_value(disk);
  if (!local || !remote) return std::nullopt;
  std::optional<JsonValue> base;
  if (recorded) {
    if (Result<JsonValue, JsonError> parsed = parse_json_value(*recorded)) base = std::move(parsed).value();
  }
  const JsonValue merged = merge_json(base ? &*base : nullptr, *local, *remote);
  if (!manifest_from_json_value(merged)) return std::nullopt;
  return json_value_to_vec(merged);
}

// An entry the bare id list gives back unchanged: a listed page without an entry opens with the
// Grid5mm sheet of the standard size and nothing else.
bool bare_id_gives_back(const PageMeta& m) {
  return (!m.background || *m.background == Background::Grid5mm) && !m.title && !m.bookmarked &&
         m.outline_level == 0 && !m.size;
}

// The text to write: the full form; when that is more than a read accepts, the bare id list if it
// loses nothing; none when neither would be read again.
std::optional<std::string> readable_manifest_text(const NotebookManifest& manifest) {
  // The fewest bytes an entry takes in the full form: {"id":1,"background":null} and its comma, and
  // its id in the id list with its comma. A list longer than that allows is not written out in
  // full only to be thrown away (for millions of pages some hundreds of megabytes).
  constexpr uint64_t kLeastEntryBytes = 29;
  const bool too_long = manifest.pages.size() > kMaxManifestFileBytes / kLeastEntryBytes;
  if (!too_long) {
    std::string full = serialize_manifest(manifest);
    if (full.size() <= kMaxManifestFileBytes) return full;
  }
  if (manifest.page_ids.size() != manifest.pages.size() && !manifest.pages.empty()) return std::nullopt;
  for (size_t i = 0; i < manifest.pages.size(); ++i) {
    if (manifest.pages[i].id != manifest.page_ids[i] || !bare_id_gives_back(manifest.pages[i])) return std::nullopt;
  }
  NotebookManifest bare;
  bare.format_version = manifest.format_version;
  bare.id = manifest.id;
  bare.title = manifest.title;
  bare.created_at = manifest.created_at;
  bare.modified_at = manifest.modified_at;
  bare.current_page_index = manifest.current_page_index;
  bare.page_ids = manifest.page_ids;
  bare.next_stroke_id = manifest.next_stroke_id;
  bare.next_page_id = manifest.next_page_id;
  bare.layout = manifest.layout;
  std::string text = serialize_manifest(bare);
  if (text.size() > kMaxManifestFileBytes) return std::nullopt;
  return text;
}

}  // namespace

Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) {
  const std::filesystem::path target = dir / kManifestFileName;
  // The writer cannot fail: it keeps non-finite sizes and invalid UTF-8 out of the file.
  // A file the next start would refuse unread is not written: the one on disk stays.
  std::optional<std::string> text = readable_manifest_text(manifest);
  if (!text) return make_error(StorageError(IoError::from_errno(EFBIG)));
  const std::string ours = std::move(*text);
  const std::filesystem::path key = normalize_path(target);

  std::optional<std::string> merged;
  const FileTurn turn = take_file_turn(target);
  Result<std::optional<std::string>, IoError> looked = read_before_writing(target, kMaxManifestFileBytes);
  if (!looked) return make_error(StorageError(std::move(looked).error()));
  if (looked->has_value()) {
    const std::string disk = std::move(**looked);
    const std::optional<std::string> recorded = own_writes_get(manifest_content_registry(), key);
    const bool own_file = recorded && *recorded == disk;
    if (!own_file && disk != ours) {
      // Unchanged here since our last read or write while the file changed: theirs stays,
      // for the disk watch to bring in.
      if (recorded && *recorded == ours) return Unit{};
      merged = merge_with_outside(recorded, ours, disk);
    }

    const std::filesystem::path v0_backup = dir / kManifestV0BackupName;
    if (!path_exists(v0_backup)) {
      Result<NotebookManifest, JsonError> probe = manifest_from_json_slice(disk);
      if (probe && probe->format_version == 0) {
        // Made once: an existing copy is never replaced.
        write_backup(v0_backup, disk);
      }
    }
    write_backup(dir / kManifestBackupName, disk);
  }

  Status<IoError> written = write_atomic(target, merged ? *merged : ours);
  if (!written) return make_error(StorageError(std::move(written).error()));
  // As for pages: the disk watch knows this very file as ours without reading it; a merged one
  // is not ours.
  const std::optional<WrittenFile> file = merged ? std::nullopt : file_identity(target);
  if (file) {
    record_own_write(manifest_content_registry(), key, ours, *file);
  } else {
    record_own_write(manifest_content_registry(), key, ours);
  }
  return Unit{};
}

}  // namespace tavrin
