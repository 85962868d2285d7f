#include "interface/library_refresh.h"

#include "storage/library.h"
#include "interface/notebook_tabs.h"
#include "storage/library_scan.h"

namespace tavrin {

void refresh_library(const std::filesystem::path& storage_root, UiState& ui) {
  refresh_library(storage_root, ui, scan_library(storage_root));
}

void refresh_library(const std::filesystem::path& storage_root, UiState& ui, std::vector<LibraryEntry> scanned) {
  ui.library_entries = std::move(scanned);
  Library library = load_library(storage_root);
  ui.library_folders = std::move(library.folders);
  ui.library_notebooks = std::move(library.notebooks);
  restore_open_tabs(ui);
}

}  // namespace tavrin
