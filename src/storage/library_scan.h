// The notebooks of a storage root as the library panel, the search and the start-up list them,
// and the operations on one notebook's manifest from the library: renaming and restoring the
// manifest from its backup copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/wall_clock.h"
#include "model/manifest_records.h"
#include "storage/error.h"

namespace tavrin {

struct LibraryEntry {
  std::string name;   // the directory's name (the manifest's id)
  std::string title;  // the manifest's title, or the damage marker
  std::optional<std::string> error;      // why it is damaged; none when readable
  std::optional<std::string> shared_by;  // owner of a received share
  uint64_t page_count = 0;
  uint64_t modified_at = 0;  // seconds since the Unix epoch
  bool damaged = false;
  bool read_only = false;  // a share for viewing only
  friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

// One entry per notebook directory of the root, newest first. Hidden directories are never
// notebooks, and a received share ("@share-...") without manifest.json is not downloaded yet.
// A directory without manifest.json, or whose manifest and backup do not read, is listed as
// damaged. A readable notebook shared with this user carries its marker's owner and
// view-only flag. Never fails: an unreadable root gives an empty list.
std::vector<LibraryEntry> scan_library(const std::filesystem::path& root);

// Largest modified_at first; equal times keep their order.
void sort_library_entries(std::vector<LibraryEntry>& entries);

// Sets the title (unchanged) and modified_at, and saves the manifest. The directory keeps its
// name.
Status<StorageError> rename_notebook(const std::filesystem::path& dir, NotebookManifest& manifest,
                                     std::string_view new_title, const WallClock& clock = system_wall_clock());

// Copies manifest.json.bak over manifest.json (a plain copy); the backup stays.
// Errors: InvalidManifest when there is no backup; Io.
Status<StorageError> restore_manifest_backup(const std::filesystem::path& dir);

}  // namespace tavrin
