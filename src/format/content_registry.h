// The content registries: for each page file and each manifest.json, the bytes this process
// last read or wrote. The writers take the entry as the base of a three-way merge and as the
// test whether the file on disk is still their own write.
//
// Two process-wide instances, each behind its own mutex that is held only while one entry is
// copied out or stored (never across file I/O, never with another lock taken). They are
// created on first use and never destroyed, so that workers still running at exit may use
// them. Entries are replaced, never removed; they are kept deflated (a page file shrinks to a
// fraction), since the registry holds an entry for every page read in the life of the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/result.h"
#include "model/page_records.h"

namespace tavrin {

// The bytes of one entry, deflated (zlib), with their inflated length.
struct RecordedBytes {
  std::string deflated;
  uint64_t size = 0;
};

// Touch it only through the two functions below, which take the mutex.
struct OwnWritesRegistry {
  mutable std::mutex mutex;
  // Keyed by the path's components joined by '/', without empty and "." components.
  std::unordered_map<std::string, RecordedBytes> entries;
};

OwnWritesRegistry& page_content_registry();
OwnWritesRegistry& manifest_content_registry();

// A copy of the bytes recorded for `key`, or none. Keys are equal when their components are:
// repeated separators and "." components do not count.
std::optional<std::string> own_writes_get(const OwnWritesRegistry& registry, const std::filesystem::path& key);
// Stores `bytes` as the entry for `key`, replacing an earlier one.
void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes);

// The registry key of a file: its parent directory resolved to the canonical absolute path
// (symbolic links, "." and ".." resolved) joined with the file name; the path unchanged when
// it has no file name or its parent cannot be resolved. The file itself need not exist.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// Records the text that read_manifest returned under its registry key.
void record_manifest_read(const std::filesystem::path& key, std::string text);


}  // namespace tavrin
