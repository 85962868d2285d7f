// Small file-system steps that the notebook, trash and library operations share. Every one
// reports the operating system's error as an IoError; none follows a symbolic link where that
// could carry a removal or a rename outside the place it was asked for.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "base/io_error.h"
#include "base/result.h"
#include "format/content_registry.h"
#include "storage/read_file.h"  // path_exists

namespace tavrin {

// The metadata of `path` following symbolic links (stat), or none.
std::optional<struct stat> stat_path(const std::filesystem::path& path);
// The metadata of the entry itself, a symbolic link not followed (lstat), or none.
std::optional<struct stat> lstat_path(const std::filesystem::path& path);

// The identity of the regular file at `path` (a symbolic link not followed), or none.
std::optional<WrittenFile> file_identity(const std::filesystem::path& path);

// Creates the directory and its missing ancestors with the default mode.
Status<IoError> create_dir_all(const std::filesystem::path& dir);
// create_dir_all, then the directory alone is set to 0700 (a failed mode change is ignored).
Status<IoError> create_private_dir(const std::filesystem::path& dir);

// Renames `from` to `to` unless `to` exists (as anything, a dangling link too): then fails
// with AlreadyExists and nothing changes. A plain rename would silently replace a file or an
// empty directory of that name.
Status<IoError> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A plain copy of a file's content and permission bits (not atomic): `from` is read through
// symbolic links and must be a regular file (a pipe or a device would never end), `to` is
// created or truncated.
Status<IoError> copy_file_plain(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` and, when it is a directory, everything below it. Symbolic links are removed
// as links at every depth, never followed: a link to a folder elsewhere leaves that folder
// alone. The walk holds each directory open and works relative to it, so a directory that is
// swapped for a link while the walk runs is not followed either. Goes on after a failure and
// returns the first one. A missing path is success.
Status<IoError> remove_tree_no_follow(const std::filesystem::path& path);
// The same for the entry `name` of the open directory `dir_fd`.
Status<IoError> remove_tree_at(int dir_fd, const char* name);

}  // namespace tavrin
