/*
 * Fills the library view and cleans the open tabs; both refresh variants end in install_library,
 * differing only in who scans the notebook folders.
 */
#include "interface/library_refresh.h"

#include "storage/library.h"
#include "interface/notebook_tabs.h"
#include "storage/library_scan.h"

namespace tavrin {

void refresh_library(const std::filesystem::path& storage_root, LibraryViewState& view, std::vector<std::string>& open_tabs) {
  refresh_library(storage_root, view, open_tabs, scan_library(storage_root));
}

void refresh_library(const std::filesystem::path& storage_root, LibraryViewState& view, std::vector<std::string>& open_tabs,
                     std::vector<LibraryEntry> scanned) {
  install_library(view, open_tabs, std::move(scanned), load_library(storage_root));
}

void install_library(LibraryViewState& view, std::vector<std::string>& open_tabs, std::vector<LibraryEntry> entries,
                     Library library) {
  view.library_entries = std::move(entries);
  view.library = std::move(library);
  // Has to come last: the tabs are checked against the view, which must already hold the new
  // entries and library.
  restore_open_tabs(open_tabs, view);
}

}  // namespace tavrin
