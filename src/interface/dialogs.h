// What the dialog windows decide without drawing: the texts of the file browser's four modes,
// opening the browser, and what happens with the browser's results after its window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin {

// German texts of one file browser mode; all but the icon go through tr.
struct FileBrowserTexts {
  std::string_view title;
  std::string_view button;
  std::string_view empty;
  std::string_view icon;
  std::string_view hint;
};
// Mode 0 pictures, 1 import, 2 PDF, 3 storage location; other values read as pictures.
FileBrowserTexts file_browser_texts(FileBrowserMode mode);

// What the browser's body reported in this frame.
struct FileBrowserResult {
  bool close = false;
  bool go_up = false;
  std::optional<std::filesystem::path> open_dir;
  std::optional<std::filesystem::path> chosen;
};

// The steps after the browser's window: up one directory (when it has a parent), into the
// directory to open, the chosen path's action (remembering the directory for pictures,
// imports and PDFs), then closing. Returns the directory the browser must list anew, if any
// (the listing moves the browser there when it succeeds).
std::optional<std::filesystem::path> apply_file_browser_result(UiState& ui, ActionList& actions,
                                                               FileBrowserResult result);

// Closes every transient panel and window, then opens the browser for `mode` where a file was
// last chosen (when that is still a folder).
void open_file_browser(UiState& ui, FileBrowserMode mode);

// The directory above `dir`: none for a root or a path without a last component.
std::optional<std::filesystem::path> parent_directory(const std::filesystem::path& dir);

}  // namespace tavrin
