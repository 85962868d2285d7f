// Which pages keep their render vertices while the user pages through a notebook: the pages
// the frame draws always, then the most recently shown others while their vertex data fits a
// byte budget; every other page gives its vertices back (release_page_geometry) and keeps its
// record, so coming back to it rebuilds them as loading it did. A decision over plain inputs;
// the canvas carries it out each frame (gpu/canvas_renderer.h). It weighs only the pages a frame
// touches, the recently shown ones and a few more in turn, so its work does not grow with the
// notebook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "model/page.h"
#include "model/page_list.h"

namespace tavrin {

// The render vertex data kept for the drawn pages, the pages a turn goes to and the recently
// shown ones: with full pages of 12-15 MB of vertices the current page and the one turned from,
// enough to page back and forth without rebuilding; a page further back is built again (tens of
// milliseconds) when it is shown. Twice as much kept two more pages and cost 60 MiB of resident
// memory while paging, for no faster turn.
inline constexpr uint64_t kPageGeometryBudgetBytes = 32ull << 20;

// One page that holds render vertices or is drawn in this frame.
struct PageGeometryUse {
  uint64_t page_id = 0;
  uint64_t bytes = 0;       // render vertex data it holds now
  bool drawn = false;       // the current page or a neighbour drawn around it
  bool releasable = false;  // loaded with a built, clean cache (release_page_geometry would act)
  bool next_to_current = false;  // right before or after the current page: where a turn goes
  friend bool operator==(const PageGeometryUse&, const PageGeometryUse&) = default;
};

// Page ids, most recently shown first.
struct RecentPages {
  std::vector<uint64_t> ids;
};

// The drawn pages become the most recently shown, in the order given (the current page first);
// pages that no longer hold vertices drop out, so the list never outgrows the pages in use.
void note_shown_pages(RecentPages& recent, std::span<const PageGeometryUse> pages);

// The indices into `pages` of the pages to release: every releasable page that is not drawn or
// next to the current one, except the most recently shown ones whose bytes, added to those of
// the kept pages, stay within `budget` (taken in recency order up to the first that does not
// fit). A page never shown counts as the oldest. The pages next to the current one stay whatever
// the budget, as the drawn ones do: a turn to one (drawn ahead) would otherwise build it again.
std::vector<size_t> choose_released_pages(std::span<const PageGeometryUse> pages, const RecentPages& recent,
                                          uint64_t budget);

// Pages weighed in turn beyond those a frame touches, so that one which came by vertices without
// being shown (read ahead, changed by making space across pages) gives them back within
// page_count / kPagesSweptPerFrame frames, while a frame costs the same at any notebook length.
inline constexpr size_t kPagesSweptPerFrame = 32;

// Where the turn goes on in the next frame.
struct PageSweep {
  size_t next = 0;
};

// The next `per_frame` indices below `page_count` from `sweep.next` on, going round to 0 after
// the last page (every index once when the notebook has fewer); moves `sweep.next` past them.
std::vector<size_t> sweep_pages(PageSweep& sweep, size_t page_count, size_t per_frame = kPagesSweptPerFrame);

// The index of the page with this id: at `hint`, near it (pages put in or taken out before it),
// or anywhere; nothing for a page no longer there.
std::optional<size_t> locate_page(const PageList& pages, uint64_t id, std::optional<size_t> hint);

// Where each page the budget remembers was found last, by id.
using PagePlaces = std::unordered_map<uint64_t, size_t>;

// The indices of the pages weighed in this frame, each once, in this order: `current`, the pages
// with the ids in `ids` (the drawn and the recently shown, looked for where `places` last saw
// them; ids no longer in the notebook left out), the pages right before and after `current`
// (drawn ahead of a turn), then the sweep's next pages.
std::vector<size_t> pages_to_weigh(const PageList& pages, size_t current, std::span<const uint64_t> ids,
                                   const PagePlaces& places, PageSweep& sweep);

}  // namespace tavrin
