/*
 * Picks the pages that give memory back, from plain lists of what each one holds. pages_to_weigh
 * gathers candidate indices through locate_page and sweep_pages, while note_shown_pages keeps the
 * recency order along which choose_released_pages spends the budget. The recency list and the
 * sweep position belong to the caller and carry over from call to call.
 */
#include "render/page_budget.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tavrin {

namespace {

std::unordered_map<uint64_t, size_t> index_by_id(std::span<const PageGeometryUse> pages) {
  std::unordered_map<uint64_t, size_t> at;
  at.reserve(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) at.emplace(pages[i].page_id, i);
  return at;
}

}  // namespace

void note_shown_pages(RecentPages& recent, std::span<const PageGeometryUse> pages) {
  std::vector<uint64_t> ids;
  for (const PageGeometryUse& p : pages) {
    if (p.drawn) ids.push_back(p.page_id);
  }
  const auto at = index_by_id(pages);
  for (const uint64_t id : recent.ids) {
    const auto it = at.find(id);
    // Drawn pages already stand at the front; taking them here too would list them twice.
    if (it == at.end() || pages[it->second].drawn || pages[it->second].bytes == 0) continue;
    ids.push_back(id);
  }
  recent.ids = std::move(ids);
}

std::vector<size_t> choose_released_pages(std::span<const PageGeometryUse> pages, const RecentPages& recent,
                                          uint64_t budget) {
  std::vector<bool> keep(pages.size(), false);
  uint64_t kept = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    // These pages use up the budget first and may exceed it on their own.
    if (pages[i].drawn || pages[i].next_to_current || !pages[i].releasable) {
      keep[i] = true;
      kept += pages[i].bytes;
    }
  }
  const auto at = index_by_id(pages);
  for (const uint64_t id : recent.ids) {
    const auto it = at.find(id);
    if (it == at.end() || keep[it->second]) continue;
    const uint64_t bytes = pages[it->second].bytes;
    // The first test keeps budget - kept from wrapping below zero. With budget 32 and 20 kept, a
    // page of 8 fits (28), then one of 6 ends the loop, even if a later page of 3 would fit.
    if (kept > budget || bytes > budget - kept) break;
    keep[it->second] = true;
    kept += bytes;
  }
  std::vector<size_t> release;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!keep[i] && pages[i].bytes > 0) release.push_back(i);
  }
  return release;
}

std::vector<size_t> sweep_pages(PageSweep& sweep, size_t page_count, size_t per_frame) {
  std::vector<size_t> out;
  if (page_count == 0) return out;
  if (sweep.next >= page_count) sweep.next = 0;  // pages were taken out behind it
  const size_t n = std::min(per_frame, page_count);
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    out.push_back(sweep.next);
    // With 10 pages, next at 8 and 4 per frame, this yields 8, 9, 0, 1 and leaves next at 2.
    sweep.next = sweep.next + 1 == page_count ? 0 : sweep.next + 1;
  }
  return out;
}

std::optional<size_t> locate_page(const PageList& pages, uint64_t id, std::optional<size_t> hint) {
  const size_t n = pages.size();
  if (hint && *hint < n && pages.id(*hint) == id) return hint;
  if (hint) {
    constexpr size_t kNear = 64;
    const size_t from = *hint > kNear ? *hint - kNear : 0;
    // Hint 100 of 500 pages scans 36 to 164. A hint far past the end gives an empty window, and
    // the full scan below takes over.
    const size_t to = std::min(n, *hint + kNear + 1);
    for (size_t i = from; i < to; ++i) {
      if (pages.id(i) == id) return i;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (pages.id(i) == id) return i;
  }
  return std::nullopt;
}

std::vector<size_t> pages_to_weigh(const PageList& pages, size_t current, std::span<const uint64_t> ids,
                                   const PagePlaces& places, PageSweep& sweep) {
  std::vector<size_t> out;
  std::unordered_set<size_t> taken;
  const auto take = [&](size_t i) {
    // The bounds test drops current + 1 on the last page; the set keeps the first place of an
    // index met twice.
    if (i < pages.size() && taken.insert(i).second) out.push_back(i);
  };
  take(current);
  for (const uint64_t id : ids) {
    const auto seen = places.find(id);
    // A page new to the budget is most likely near the current one (a neighbour just drawn).
    const std::optional<size_t> i = locate_page(pages, id, seen != places.end() ? seen->second : current);
    if (i) take(*i);
  }
  take(current + 1);
  if (current > 0) take(current - 1);
  for (const size_t i : sweep_pages(sweep, pages.size())) take(i);
  return out;
}

}  // namespace tavrin
