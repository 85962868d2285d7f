// Library folders: a tree of folder paths that exists only in library.json of the storage
// root, and the folder each notebook is filed in. Folders are never directories on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "storage/error.h"

namespace tavrin {

struct Library {
  std::set<std::string> folders;                 // every folder path, ascending byte order
  std::map<std::string, std::string> notebooks;  // notebook directory name to folder path
  friend bool operator==(const Library&, const Library&) = default;
};

// The trimmed name, or the translated reason it is not a folder name (empty, contains "/",
// more than 80 characters).
Result<std::string, std::string> validate_folder_name(std::string_view name);

// Not empty, and every component between "/" is a valid name that trimming leaves unchanged.
bool is_valid_folder_path(std::string_view path);

// Parses library.json: an object with "folders" and "notebooks" (or the two as an array);
// a missing field is empty, other keys are skipped.
Result<Library, JsonError> parse_library(std::string_view text);

// library.json is not read above this size: a folder list, not a data file.
inline constexpr uint64_t kMaxLibraryFileBytes = 16ull * 1024 * 1024;

// Reads library.json of the storage root. Never fails: an unreadable file (also one that is
// not a regular file, such as a FIFO, or one above kMaxLibraryFileBytes) gives an empty
// record, a damaged one an empty record and a line on stderr; invalid paths are dropped and
// missing ancestors added. Nothing is written back.
Library load_library(const std::filesystem::path& storage_root);

// The compact JSON form of the record.
std::string serialize_library(const Library& library);

// Writes library.json through write_atomic.
Status<StorageError> save_library(const Library& library, const std::filesystem::path& storage_root);

}  // namespace tavrin
