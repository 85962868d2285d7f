// Where the storage root lies and how it moves: the default place, the tavrin folder inside a
// place the user chooses, copying every notebook to a new root, and the whole move of a
// library (notebooks, library.json, stamps.json and the trash) in two steps: the copy, which
// never changes the old root, and, once the program works on the new root, the removal of what
// was copied from the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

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

// What a move copied, named relative to the old root: notebook folders, library.json,
// stamps.json and ".trash/<entry>" for each trash entry. Only these may be removed there.
struct StorageMove {
  uint64_t notebooks_copied = 0;
  std::vector<std::filesystem::path> copied;
};

// How far a copy has come: items done of the items to copy.
struct MoveProgress {
  uint64_t done = 0;
  uint64_t total = 0;
};

// The copy step of a whole move: as move_storage_location (a new root that already lists a
// notebook is used as it is and nothing is copied), and besides library.json also stamps.json
// and every trash entry the new root lacks. `progress` is called after each item.
Result<StorageMove, IoError> copy_storage_for_move(const std::filesystem::path& old_root,
                                                   const std::filesystem::path& new_root,
                                                   const std::function<void(MoveProgress)>& progress = {});

// The content registries' entries of a notebook's manifest and page files, recorded under the
// same files in its new folder: a copied file is still this process's own write there.
void carry_own_writes(const std::filesystem::path& old_dir, const std::filesystem::path& new_dir);

// Copies a directory tree: the target is created (then 0700); subdirectories (not links to
// them) are copied recursively; every other entry as a file with its permission bits, a link by
// its target's content. .lock and .opened_by.json are not copied: a copy is not open anywhere.
// A target inside the source is refused (the copy would never end).
Status<IoError> copy_dir_all(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tavrin
