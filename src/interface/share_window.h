// What the share window shows for one notebook, decided without drawing: which of its three
// forms (a share received from someone, an own notebook without a Nextcloud account, an own
// notebook with one), the search result that still belongs to the typed text, and which found
// people may still be added; and the window's own state, the search field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/library_scan.h"
#include "sync/sync_shared.h"

namespace tavrin {

// The search field keeps its text while the window is closed; opening the window (from a
// notebook row's share button) empties it.
struct ShareWindowState {
  std::string query;
  std::optional<int> drawn_frame;  // the interface frame the window was last drawn in
  std::string notebook;            // the notebook it was drawn for
};

// At the start of drawing the window for `notebook` in `frame`: empties the query when the
// window was not drawn in the frame before, or for another notebook: it has just been opened.
void begin_share_window_frame(ShareWindowState& state, int frame, const std::string& notebook);

enum class ShareWindowForm : uint8_t { Received, NeedsAccount, Own };

ShareWindowForm share_window_form(const LibraryEntry& entry, const SyncView& view);

// The search result while its query is the field's text trimmed at both ends; else none.
const ShareeSearch* shown_sharee_search(const ShareOverview& overview, std::string_view field);

// A found entry can be added unless an own share of the notebook shows the same name.
bool sharee_can_be_added(const std::vector<OwnShare>* shares, const Sharee& sharee);

// The notebook's own shares, none when it has none listed.
const std::vector<OwnShare>* own_shares_of_notebook(const ShareOverview& overview, const std::string& notebook);

}  // namespace tavrin
