// The library window's and the tabs' own state: the open notebook as the tabs name it, the
// library as last read, the folder shown, the new-item row, the rename fields, the delete
// question, the move dialog and the undo notice. Plain data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/library.h"
#include "storage/library_scan.h"

namespace tavrin {

// A notebook (by directory name) or a folder (by path) chosen for moving in the library.
struct MoveRequest {
  enum class Kind : uint8_t { Notebook, Folder };
  Kind kind = Kind::Notebook;
  std::string name;
  friend bool operator==(const MoveRequest&, const MoveRequest&) = default;
};

// The notebook moved to the trash last: its trash entry and its title.
struct DeletedNotebook {
  std::filesystem::path trash_entry;
  std::string title;
};

struct LibraryViewState {
  std::string active_notebook;  // directory name
  std::string active_title;
  std::vector<LibraryEntry> library_entries;
  Library library;             // library.json as last read
  std::string library_folder;  // the folder the library window shows; "" the top level
  // The library window's own fields: the new-item row, the rename fields (one buffer for
  // folder and notebook rows), the delete question, the move dialog and the undo notice.
  std::string new_item_name;
  uint8_t new_notebook_layout = 1;  // Layout of notebooks created there: Continuous at start
  std::string rename_text;
  std::optional<std::string> renaming_folder;
  std::optional<std::string> renaming_notebook;
  std::optional<std::string> confirm_delete_folder;
  std::optional<MoveRequest> move_request;
  std::optional<DeletedNotebook> last_deleted_notebook;
};

}  // namespace tavrin
