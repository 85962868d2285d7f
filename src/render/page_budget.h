// Which pages keep their render vertices while the user pages through a notebook: the pages
// the frame draws always, then the most recently shown others while their vertex data fits a
// byte budget; every other page gives its vertices back (release_page_geometry) and keeps its
// record, so coming back to it rebuilds them as loading it did. A decision over plain inputs;
// the canvas carries it out each frame (gpu/canvas_renderer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

// The render vertex data kept for recently shown pages beyond the drawn ones: with pages of
// ~15 MB of vertices the last four, enough to page back and forth without rebuilding; a page
// further back is built again (tens of milliseconds) when it is shown.
inline constexpr uint64_t kPageGeometryBudgetBytes = 64ull << 20;

// One page that holds render vertices or is drawn in this frame.
struct PageGeometryUse {
  uint64_t page_id = 0;
  uint64_t bytes = 0;       // render vertex data it holds now
  bool drawn = false;       // the current page or a neighbour drawn around it
  bool releasable = false;  // loaded with a built, clean cache (release_page_geometry would act)
  friend bool operator==(const PageGeometryUse&, const PageGeometryUse&) = default;
};

// Page ids, most recently shown first.
struct RecentPages {
  std::vector<uint64_t> ids;
};

// The drawn pages become the most recently shown, in the order given (the current page first);
// pages that no longer hold vertices drop out, so the list never outgrows the pages in use.
void note_shown_pages(RecentPages& recent, std::span<const PageGeometryUse> pages);

// The indices into `pages` of the pages to release: every releasable page that is not drawn,
// except the most recently shown ones whose bytes, added to those of the drawn and unreleasable
// pages, stay within `budget` (taken in recency order up to the first that does not fit). A page
// never shown counts as the oldest.
std::vector<size_t> choose_released_pages(std::span<const PageGeometryUse> pages, const RecentPages& recent,
                                          uint64_t budget);

}  // namespace tavrin
