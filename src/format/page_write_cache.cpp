/*
 * Hands out a page's kept pieces, stamping them with a growing use count; trimming then erases the
 * page with the smallest stamp until the total fits the budget.
 */
#include "format/page_write_cache.h"

namespace tavrin {

PagePieces& page_pieces(PageWriteCache& cache, std::string_view notebook, uint64_t page_id) {
  if (cache.notebook != notebook) {
    cache.pages.clear();
    cache.notebook = std::string(notebook);
  }
  PagePieces& pieces = cache.pages[page_id];
  pieces.last_used = ++cache.uses;
  return pieces;
}

uint64_t page_write_cache_bytes(const PageWriteCache& cache) {
  uint64_t total = 0;
  for (const auto& [id, pieces] : cache.pages) total += pieces.bytes;
  return total;
}

void trim_page_write_cache(PageWriteCache& cache, uint64_t keep) {
  while (page_write_cache_bytes(cache) > cache.budget) {
    auto oldest = cache.pages.end();
    for (auto it = cache.pages.begin(); it != cache.pages.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == cache.pages.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    // Nothing but `keep` is left, so stop even when over budget; otherwise the loop would never
    // end.
    if (oldest == cache.pages.end()) return;
    cache.pages.erase(oldest);
  }
}

}  // namespace tavrin
