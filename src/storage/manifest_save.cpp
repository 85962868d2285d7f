// save_manifest: keeps the previous file as manifest.json.bak, a format-0 file once as
// manifest.json.v0.bak, and merges a version written outside with its own.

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


}  // namespace

Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) {
  const std::filesystem::path target = dir / kManifestFileName;
  // The writer cannot fail: it keeps non-finite sizes and invalid UTF-8 out of the file.
  const std::string ours = serialize_manifest(manifest);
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
