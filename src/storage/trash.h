// The trash of a storage root, {root}/.trash: a deleted notebook is moved there under its name,
// an underscore and the seconds of the move, can be restored from there, and is removed for
// good by the purge at start-up once it is 30 days old.
//
// The checks keep a command from moving a symbolic link, a directory outside the storage root
// or a directory that is not a notebook; nothing outside the trash is restored, no name read
// from a file can place a restored directory outside the root, and the purge never follows a
// symbolic link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/wall_clock.h"
#include "storage/error.h"

namespace tavrin {

inline constexpr std::string_view kTrashDirName = ".trash";
// Trash entries at least this old are purged.
inline constexpr uint64_t kTrashKeepSecs = 2592000;  // 30 days

// Moves the notebook directory `dir`, which must lie directly in `root`, to
// {root}/.trash/{name}_{secs} and returns that path. Errors: InvalidManifest (no such
// directory, a symbolic link, no manifest.json), Io, PathTraversal (not directly in the root).
Result<std::filesystem::path, StorageError> move_notebook_to_trash(const std::filesystem::path& dir,
                                                                   const std::filesystem::path& root,
                                                                   const WallClock& clock = system_wall_clock());

// True for a name that stays one directory entry when joined to a directory: not empty, no
// "/" or NUL, not beginning with "." (so neither "." nor ".." nor a hidden name).
bool is_plain_entry_name(std::string_view name);

// The name a trash entry is restored under: the manifest's id when manifest.json parses and the
// id is a plain name; the entry's own name when the manifest does not parse or its id is not a
// plain name; "restored" when there is no readable manifest.json (one that is not a regular
// file or is above the manifest cap is not read) or the entry's own name is not
// a plain UTF-8 name either.
std::string trash_restore_name(const std::filesystem::path& entry);

// Moves a trash entry back into the root under trash_restore_name, or under
// "{name}_restored_{secs}" when that is taken, and returns the new path. Errors: Io (no such
// entry, unresolvable paths, the rename), InvalidManifest (no trash folder), PathTraversal (the
// entry is not directly in the trash).
Result<std::filesystem::path, StorageError> restore_from_trash(const std::filesystem::path& root,
                                                               const std::filesystem::path& entry,
                                                               const WallClock& clock = system_wall_clock());

// The time of a trash entry by its name: the number after the first underscore when all of the
// rest is decimal; none otherwise.
std::optional<uint64_t> trash_time_from_name(std::string_view name);

// Removes every entry of {root}/.trash whose time (from its name, else its modification time)
// lies at least 30 days back: a directory with everything in it, anything else by itself.
// Symbolic links are removed as links and never followed, a .trash that is itself a link is
// left alone, a time in the future keeps the entry, failures are ignored.
void purge_trash(const std::filesystem::path& root, const WallClock& clock = system_wall_clock());

}  // namespace tavrin
