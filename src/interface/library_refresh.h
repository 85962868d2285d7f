#pragma once

#include <filesystem>

#include <string>
#include <vector>

#include "interface/library_view_state.h"

namespace tavrin {

// Reads the library afresh into the library view: the notebook folders of the storage root,
// the folder organisation of library.json, then cleans the open tabs (the setting) against them. Called at
// start-up, by the idle step and by the action that refreshes the library.
void refresh_library(const std::filesystem::path& storage_root, LibraryViewState& view, std::vector<std::string>& open_tabs);

// The same with the notebook folders already scanned (start-up scans them once to choose the
// notebook it opens).
void refresh_library(const std::filesystem::path& storage_root, LibraryViewState& view, std::vector<std::string>& open_tabs,
                     std::vector<LibraryEntry> scanned);

// A list and library.json read elsewhere (the background scan) put in place, the tabs cleaned.
void install_library(LibraryViewState& view, std::vector<std::string>& open_tabs, std::vector<LibraryEntry> entries,
                     Library library);

}  // namespace tavrin
