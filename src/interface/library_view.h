// What the library window shows, worked out without the toolkit: the folder shown, its
// notebooks and subfolders, the notebook count of a folder, the breadcrumb path, the move
// dialog's targets and the detail line of a notebook row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interface/ui_state.h"
#include "storage/library.h"
#include "storage/library_scan.h"
#include "sync/sync_shared.h"

namespace tavrin {

// The shown folder, or "" once it is no longer in the library (deleted, renamed or moved away
// elsewhere).
std::string shown_library_folder(const Library& library, std::string_view folder);

// The folder an entry is filed in ("" without an entry in library.json).
std::string entry_folder(const Library& library, const LibraryEntry& entry);

// The entries filed in exactly `folder`, in list order.
std::vector<const LibraryEntry*> notebooks_in_folder(const Library& library, const std::vector<LibraryEntry>& entries,
                                                     std::string_view folder);

// The notebooks of a folder and of all its subfolders, damaged ones included.
size_t folder_notebook_count(const Library& library, const std::vector<LibraryEntry>& entries, std::string_view folder);
// "1 Notizbuch" or "{n} Notizbücher", translated.
std::string notebook_count_text(size_t count);

// One breadcrumb after "Alle": a component's name and the path up to and including it.
struct Breadcrumb {
  std::string name;
  std::string path;
};
std::vector<Breadcrumb> folder_breadcrumbs(std::string_view folder);

// One row of the move dialog.
struct MoveTarget {
  std::string path;   // "" the top level
  std::string label;  // translated for the top level; the folder's name otherwise
  size_t depth = 0;
  bool enabled = true;  // not where the subject lies now
};

// The subject's title and the targets: the top level, then the folder tree, without the moved
// folder and its subtree.
struct MoveChoice {
  std::string title;
  std::vector<MoveTarget> targets;
};
MoveChoice move_choice(const Library& library, const std::vector<LibraryEntry>& entries, const MoveRequest& request);

// The detail line of a notebook row: the error, or the page count with the share note, the
// own shares given as recipient names.
std::string notebook_detail_line(const LibraryEntry& entry, const std::vector<std::string>& shared_with);

// The recipient names of the notebook's own shares, in the server's order; none when the
// notebook is not shared by this user.
std::vector<std::string> share_recipients(const ShareOverview& overview, const std::string& notebook);

}  // namespace tavrin
