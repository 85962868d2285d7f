#include "interface/share_window.h"

#include "base/text.h"

namespace tavrin {

void begin_share_window_frame(ShareWindowState& state, int frame, const std::string& notebook) {
  const bool shown_before = state.drawn_frame == frame - 1 || state.drawn_frame == frame;
  if (!shown_before || state.notebook != notebook) state.query.clear();
  state.drawn_frame = frame;
  state.notebook = notebook;
}

ShareWindowForm share_window_form(const LibraryEntry& entry, const SyncView& view) {
  if (entry.shared_by) return ShareWindowForm::Received;
  return view.account_label ? ShareWindowForm::Own : ShareWindowForm::NeedsAccount;
}

const ShareeSearch* shown_sharee_search(const ShareOverview& overview, std::string_view field) {
  if (!overview.sharee_search) return nullptr;
  return overview.sharee_search->query == trim_unicode_space(field) ? &*overview.sharee_search : nullptr;
}

bool sharee_can_be_added(const std::vector<OwnShare>* shares, const Sharee& sharee) {
  if (!shares) return true;
  for (const OwnShare& s : *shares) {
    if (s.label == sharee.label) return false;
  }
  return true;
}

const std::vector<OwnShare>* own_shares_of_notebook(const ShareOverview& overview, const std::string& notebook) {
  const auto it = overview.own_shares.find(notebook);
  return it == overview.own_shares.end() ? nullptr : &it->second;
}

}  // namespace tavrin
