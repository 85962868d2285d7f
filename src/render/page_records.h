// Which loaded pages keep their content in memory while the user pages through a notebook: the
// pages the frame draws always, then the most recently shown others while their records fit a
// byte budget; every other page the user left gives its content back to its file
// (release_page_content) and is read again (a 1 MB page in a few milliseconds) when it is shown
// once more. The render vertices have their own budget (page_budget.h); this one bounds the
// strokes with their points, so that memory does not grow with the pages visited.
//
// Never released: a page drawn in this frame, one the caller holds (unsaved or queued for
// saving, an edit open on it), a read-only page, and a page that a change across pages (making
// space) in a kept page's history refers to, or that holds one: undoing such a change needs
// every page it touched in memory. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "model/document.h"
#include "render/page_budget.h"

namespace tavrin {

// The records kept for recently shown pages beyond the drawn ones: some ten pages of 200 strokes
// of 100 samples, enough to page back and forth without reading; a page further back is read
// again (a 1 MB page in a few milliseconds).
inline constexpr uint64_t kPageRecordBudgetBytes = 8ull << 20;

// What the frames remember between them: the pages shown most recently that still hold their
// content, for the notebook in `dir`, with the index each was last found at.
struct PageRecordKeeping {
  std::filesystem::path dir;
  RecentPages recent;
  std::unordered_map<uint64_t, size_t> where;
};

// True for a page whose content must stay: unsaved or queued for saving, an edit open on it.
using PageHeld = std::function<bool(uint64_t page_id)>;

// After the frame drew the pages at `drawn` (the current page first): notes them as the most
// recently shown and releases the content of the other recently shown pages beyond `budget`,
// the least recently shown first. Looks only at the drawn pages and those it remembers, so its
// work does not grow with the notebook. Another notebook in `dir` starts the memory afresh.
// Returns the ids of the pages released.
std::vector<uint64_t> keep_page_records_in_budget(PageRecordKeeping& keeping, const std::filesystem::path& dir,
                                                  Document& doc, std::span<const size_t> drawn, const PageHeld& held,
                                                  uint64_t budget = kPageRecordBudgetBytes);

}  // namespace tavrin
