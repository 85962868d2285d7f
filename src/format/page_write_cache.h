// The compact bytes of stroke samples, kept from one save of a page to the next: on a full page
// the samples are nearly all of the file and nearly all of the serialiser's time, while a new
// stroke leaves every other stroke's samples as they were. A page is then written by copying
// the kept bytes of unchanged strokes and serialising only what is new or changed.
//
// A kept piece is used only for a stroke with the same id whose samples are the same bit for
// bit (0.0 and -0.0 are written differently, so number equality is not enough); every other
// member of a stroke is written afresh each time, so the output is exactly the serialiser's.
// The cache is plain data for one thread at a time; its owner guards it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/page_records.h"

namespace tavrin {

// The samples of one stroke and their compact JSON array.
struct SamplesPiece {
  std::vector<SampleData> samples;
  std::string json;
  uint64_t used = 0;  // the PagePieces::saves count of the last save that took it
};

// The pieces of one page: only strokes of its latest serialisation are kept.
struct PagePieces {
  std::unordered_map<uint64_t, SamplesPiece> strokes;  // by stroke id
  uint64_t saves = 0;
  uint64_t bytes = 0;      // held by the pieces, samples and text
  uint64_t last_size = 0;  // of the page's text at the last save: the next one is about as long
  uint64_t last_used = 0;  // the PageWriteCache::uses count when it was last taken
};

// A full page and some (2000 strokes of 100 samples, a file of 11 MB, hold about 16 MB of
// pieces): the page being written on and smaller ones saved before it.
inline constexpr uint64_t kPageWriteCacheBudget = 24ull << 20;

// The pages of one notebook; taking a page of another notebook drops all of them.
struct PageWriteCache {
  std::string notebook;
  std::unordered_map<uint64_t, PagePieces> pages;  // by page id
  uint64_t budget = kPageWriteCacheBudget;
  uint64_t uses = 0;
};

// The pieces of a page of `notebook` (any stable name of it, e.g. its directory), made empty
// when absent.
PagePieces& page_pieces(PageWriteCache& cache, std::string_view notebook, uint64_t page_id);

// Drops the least recently taken pages, other than `keep`, while the cache is over its budget.
void trim_page_write_cache(PageWriteCache& cache, uint64_t keep);

// Bytes held by all pages of the cache.
uint64_t page_write_cache_bytes(const PageWriteCache& cache);

}  // namespace tavrin
