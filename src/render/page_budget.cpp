#include "render/page_budget.h"

#include <unordered_map>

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
    if (pages[i].drawn || !pages[i].releasable) {
      keep[i] = true;
      kept += pages[i].bytes;
    }
  }
  const auto at = index_by_id(pages);
  for (const uint64_t id : recent.ids) {
    const auto it = at.find(id);
    if (it == at.end() || keep[it->second]) continue;
    const uint64_t bytes = pages[it->second].bytes;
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

}  // namespace tavrin
