// The notebook tabs: the list of notebooks the user keeps open, oldest first, each named by its
// directory name in the storage root. One of them is the active notebook, shown in the window.
//
// The list is the setting `open_tabs`; these functions edit it and nothing else (switching
// notebooks and saving the settings is the dispatcher's). Names compare byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/library_view_state.h"

namespace tavrin {

// open_tab never lets the list grow past this; a longer list read from the settings is cut
// down the next time a tab is added.
inline constexpr std::size_t kMaxOpenTabs = 8;

// Cleans the list: drops names that are not one plain directory entry (empty, "/", "..", a
// hidden name), repeated names (the first stays) and names that are not
// the active notebook and not among `library_dirs`, then gives the active notebook a tab. The
// library test is skipped when `library_dirs` is empty, so an empty or unreadable library
// does not wipe the tabs.
void restore_open_tabs(std::vector<std::string>& tabs, std::string_view active,
                       std::span<const std::string> library_dirs);

// The same against the library view's entries and its active notebook.
void restore_open_tabs(std::vector<std::string>& tabs, const LibraryViewState& view);

// Appends a tab for `name` unless it is empty or has one already (its place then stays). A full
// list first loses its oldest tabs, never the active notebook's, until 7 are left.
void open_tab(std::vector<std::string>& tabs, std::string_view active, std::string_view name);

// The notebook the next (+1) or previous (-1) tab shows, going round at the ends; none with
// fewer than two tabs or when the step lands on the active notebook. Without a tab of its own
// the active notebook counts as standing on the first tab.
std::optional<std::string> cycle_tab(std::span<const std::string> tabs, std::string_view active, int step);

// Removes the first tab named `name`; the last tab is never closed.
void close_tab(std::vector<std::string>& tabs, std::string_view name);

}  // namespace tavrin
