// Where the storage root lies and how it moves: the default place, the tavrin folder inside a
// place the user chooses, and copying every notebook to a new root. The old root is never
// changed by a move.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/io_error.h"
#include "base/result.h"

namespace tavrin {

// data_dir()/notebooks, or the relative ./data/notebooks without a data directory.
std::filesystem::path default_notebooks_dir();

// The chosen directory when its last component is "tavrin", else chosen/tavrin.
std::filesystem::path ensure_app_subfolder(const std::filesystem::path& chosen);

// Creates the new root (then 0700). When it already lists any notebook, copies nothing and
// returns 0. Otherwise copies every notebook of the old root (damaged ones too) that the new
// root lacks, then library.json when the new root has none, and returns how many notebooks
// were copied. The first failure is returned; what was copied stays. A new root inside the old
// one is refused before anything is made: the copies would land in the tree being copied.
Result<uint64_t, IoError> move_storage_location(const std::filesystem::path& old_root,
                                                const std::filesystem::path& new_root);

// Copies a directory tree: the target is created (then 0700); subdirectories (not links to
// them) are copied recursively; every other entry as a file with its permission bits, a link by
// its target's content. .lock and .opened_by.json are not copied: a copy is not open anywhere.
// A target inside the source is refused (the copy would never end).
Status<IoError> copy_dir_all(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tavrin
