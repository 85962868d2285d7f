/*
 * Edits the list of open tabs in place and works out which tab a step leads to. Restoring filters
 * the list first and then hands over to open_tab, which adds the active notebook if it is missing
 * and is the one place where the length limit is applied. cycle_tab changes nothing: it returns a
 * name and leaves the switching to its caller.
 */
#include "interface/notebook_tabs.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "storage/trash.h"

namespace tavrin {

void restore_open_tabs(std::vector<std::string>& tabs, std::string_view active,
                       std::span<const std::string> library_dirs) {
  const std::set<std::string_view> library(library_dirs.begin(), library_dirs.end());
  // Copies rather than views, because each kept name is moved out of `tabs` below and a view of it
  // could dangle.
  std::set<std::string> seen;
  std::vector<std::string> kept;
  kept.reserve(tabs.size());
  for (std::string& name : tabs) {
    // A tab names a directory of the storage root: only a plain entry name can (ui.json may
    // hold anything). This also drops the empty name.
    if (!is_plain_entry_name(name)) continue;
    if (!seen.insert(name).second) continue;
    if (!library.empty() && name != active && !library.contains(name)) continue;
    kept.push_back(std::move(name));
  }
  tabs = std::move(kept);
  // If the active notebook already has a tab this changes nothing, so a list longer than the limit
  // stays as it is.
  open_tab(tabs, active, active);
}

void restore_open_tabs(std::vector<std::string>& tabs, const LibraryViewState& view) {
  std::vector<std::string> library;
  library.reserve(view.library_entries.size());
  for (const LibraryEntry& entry : view.library_entries) library.push_back(entry.name);
  restore_open_tabs(tabs, view.active_notebook, library);
}

void open_tab(std::vector<std::string>& tabs, std::string_view active, std::string_view name) {
  if (name.empty()) return;
  if (std::find(tabs.begin(), tabs.end(), name) != tabs.end()) return;
  // Makes room for one more: ten tabs lose three and end at eight with the new one. The search
  // starts at the front, where the oldest tabs are.
  while (tabs.size() > kMaxOpenTabs - 1) {
    const auto oldest = std::find_if(tabs.begin(), tabs.end(), [&](const std::string& t) { return t != active; });
    if (oldest == tabs.end()) break;  // only the active notebook's tabs are left
    tabs.erase(oldest);
  }
  tabs.emplace_back(name);
}

std::optional<std::string> cycle_tab(std::span<const std::string> tabs, std::string_view active, int step) {
  if (tabs.size() < 2) return std::nullopt;
  const auto found = std::find(tabs.begin(), tabs.end(), active);
  const int64_t count = static_cast<int64_t>(tabs.size());
  const int64_t position = found == tabs.end() ? 0 : found - tabs.begin();
  // The remainder of a negative number is negative in C++, hence the added count: from position 0
  // of 3, step -1 gives (-1 + 3) % 3 = 2.
  const int64_t target = ((position + step) % count + count) % count;
  const std::string& name = tabs[static_cast<std::size_t>(target)];
  if (name == active) return std::nullopt;
  return name;
}

void close_tab(std::vector<std::string>& tabs, std::string_view name) {
  if (tabs.size() < 2) return;
  const auto found = std::find(tabs.begin(), tabs.end(), name);
  if (found != tabs.end()) tabs.erase(found);
}

}  // namespace tavrin
