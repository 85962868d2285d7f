// The folder tree of the library: the order folders are listed in, the folder a notebook is
// filed in, and the operations the library window's commands run on library.json: create,
// rename, delete and move a folder, and file a notebook in a folder.
//
// library.json may change on disk at any time (another device, a file-synchronisation tool),
// so every operation is one whole cycle: read the file afresh, change it, write it atomically,
// and read it again for the interface. The interface therefore never shows a change that was
// not stored. Folders are never directories: nothing here touches a notebook's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/library.h"

namespace tavrin {

// ---- queries ----

// The parent of a folder path (the text before its last "/"; "" at the top level) and its name
// (the text after the last "/").
std::string_view folder_parent(std::string_view path);
std::string_view folder_name(std::string_view path);
// True when `path` equals `folder` or lies under it ("folder/...").
bool is_in_folder_subtree(std::string_view path, std::string_view folder);

// Display order of sibling names: their full Unicode lower-case forms compared byte by byte
// (a prefix first); not a locale's order.
bool folder_name_less(std::string_view a, std::string_view b);

// The folders whose parent is `parent` ("" for the top level), in display order; siblings with
// equal keys keep their byte order.
std::vector<std::string> child_folders(const Library& library, std::string_view parent);

// Every folder, depth first, each followed by its subtree, siblings in display order.
std::vector<std::string> folder_tree(const Library& library);

// The folder a notebook is filed in; "" when it has no entry (top level).
std::string library_folder_of(const Library& library, std::string_view notebook);

// ---- changes in memory ----

// Files the notebook in `folder` ("" removes its entry). The translated refusal when the
// folder is not in the tree; the record is then unchanged.
std::optional<std::string> set_notebook_folder(Library& library, std::string_view notebook, std::string_view folder);

// Renames or moves `old_path` with everything below it to `new_path`, notebooks included. The
// caller makes sure `new_path` is free and does not lie under `old_path`.
void rewrite_folder_paths(Library& library, std::string_view old_path, std::string_view new_path);

// ---- operations on library.json ----

// What one operation leaves: the file's content read afresh after it (also after a failure),
// the translated message of a refusal or failed save (none on success), and the resulting
// folder path of the operations that give one.
struct FolderOutcome {
  Library library;
  std::optional<std::string> message;
  std::string path;
  bool ok() const { return !message; }
};

FolderOutcome create_folder(const std::filesystem::path& root, std::string_view parent, std::string_view name);
FolderOutcome rename_folder(const std::filesystem::path& root, std::string_view path, std::string_view new_name);
// The folder goes; its subfolders and notebooks move one level up. Deleting a folder that no
// longer exists succeeds and saves the file unchanged.
FolderOutcome delete_folder(const std::filesystem::path& root, std::string_view path);
// `target` "" is the top level.
FolderOutcome move_folder(const std::filesystem::path& root, std::string_view path, std::string_view target);
// The user's command to file a notebook (or bring it back to the top level with "").
FolderOutcome move_notebook_to_folder(const std::filesystem::path& root, std::string_view notebook,
                                      std::string_view folder);
// Right after a notebook was created or imported: the same cycle; a failure leaves the new
// notebook at the top level with only the message.
FolderOutcome file_new_notebook_in_folder(const std::filesystem::path& root, std::string_view notebook,
                                          std::string_view folder);
FolderOutcome file_imported_notebook_in_folder(const std::filesystem::path& root, std::string_view notebook,
                                               std::string_view folder);

}  // namespace tavrin
