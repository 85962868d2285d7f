// Reading manifest.json of a notebook directory, with its backup as the fallback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "model/manifest_records.h"
#include "storage/error.h"

namespace tavrin {

// Far above the manifest of any real notebook (a million pages stay well below it); a larger
// file is refused unread.
inline constexpr uint64_t kMaxManifestFileBytes = 64ull * 1024 * 1024;

struct ParsedManifest {
  NotebookManifest manifest;
  std::string text;  // the whole file exactly as read
};

// Reads one manifest file. Errors:
//   Io                 it cannot be opened or read, it is not a regular file (a FIFO is neither
//                      waited for nor read; kind InvalidInput), it holds more than
//                      kMaxManifestFileBytes (EFBIG), or it is not UTF-8 (kind InvalidData);
//   Serialization      it does not read as a manifest;
//   UnsupportedVersion its format_version is above 9 (supported 9).
// A manifest with an empty `pages` and a non-empty `page_ids` gets its pages from the ids.
Result<ParsedManifest, StorageError> parse_manifest(const std::filesystem::path& file);

struct LoadedManifest {
  NotebookManifest manifest;
  std::filesystem::path registry_key;  // normalize_path of {dir}/manifest.json
  std::string text;                    // the text read (of the backup when it came from there)
};

// Reads {dir}/manifest.json, or manifest.json.bak when the manifest is missing or damaged
// (each fallback announced on standard error). A newer format version and I/O errors other
// than invalid UTF-8 are returned without trying the backup. The manifest's id becomes the
// name of the resolved directory. Errors: InvalidManifest when neither file exists, else
// those of parse_manifest. Writes nothing; the caller records `text` (record_manifest_read).
Result<LoadedManifest, StorageError> read_manifest(const std::filesystem::path& dir);

// A notebook is a folder of its own in the storage root. A symbolic link in its place (to a
// folder elsewhere, or a second name for one beside it) is not opened: writes through it would
// land outside the storage root, and the notebook's name would be its target's. PathTraversal
// with the message "'{path}' ist ein symbolischer Link und wird nicht als Notizbuch geöffnet";
// success for anything else (also a path that cannot be looked at: reading it tells why).
Status<StorageError> refuse_linked_notebook(const std::filesystem::path& dir);

}  // namespace tavrin
