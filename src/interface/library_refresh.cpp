#include "interface/library_refresh.h"

#include "storage/library.h"
#include "interface/notebook_tabs.h"
#include "storage/library_scan.h"

namespace tavrin {

void refresh_library(const std::filesystem::path& storage_root, UiState& ui) {
  refresh_library(storage_root, ui, scan_library(storage_root));
}

void refresh_library(const std::filesystem::path& storage_root, UiState& ui, std::vector<LibraryEntry> scanned) {
  install_library(ui, std::move(scanned), load_library(storage_root));
}

void install_library(UiState& ui, std::vector<LibraryEntry> entries, Library library) {
  ui.library_view.library_entries = std::move(entries);
  ui.library_view.library = std::move(library);
  restore_open_tabs(ui);
}

}  // namespace tavrin
