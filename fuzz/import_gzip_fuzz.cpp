// The capped gzip reader over any bytes: it never gives more than its cap, and what it unpacks
// within a cap unpacks the same within a larger one.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "import/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  constexpr uint64_t kCap = 1 << 20;
  auto small = tavrin::gunzip_capped(bytes, kCap);
  if (small) {
    tavrin::fuzz::require(small->size() <= kCap, "the output stays within the cap");
    auto large = tavrin::gunzip_capped(bytes, kCap * 4);
    tavrin::fuzz::require(large.ok() && *large == *small, "a larger cap unpacks the same");
  }
  auto raw = tavrin::inflate_raw_capped(bytes, kCap);
  if (raw) tavrin::fuzz::require(raw->size() <= kCap, "raw output stays within the cap");
  return 0;
}
