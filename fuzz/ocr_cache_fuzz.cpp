// The recognition cache reader over any bytes: an accepted file written back reads back as the
// same cache, and nothing but a version-1 cache is accepted.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "ocr/ocr_cache.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<OcrCache, std::string> cache = ocr_cache_from_json(bytes);
  if (!cache) return 0;
  fuzz::require(cache->version == 1, "only version 1 is accepted");
  const std::string written = ocr_cache_to_json(*cache);
  const Result<OcrCache, std::string> again = ocr_cache_from_json(written);
  fuzz::require(again.ok(), "written cache reads back", written);
  fuzz::require(*again == *cache, "written cache reads back the same", written);
  return 0;
}
