// The ZIP reader over any bytes: every member it hands out has the size its directory gives,
// and all of them together stay within the total cap.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "import/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  auto zip = tavrin::open_zip(bytes);
  if (!zip) return 0;
  zip->member_cap = 1 << 20;
  zip->total_cap = 4 << 20;
  uint64_t total = 0;
  for (const tavrin::ZipEntry& entry : zip->entries) {
    auto member = tavrin::read_zip_entry(*zip, entry);
    if (!member) continue;
    tavrin::fuzz::require(member->size() == entry.unpacked, "a member has its stated size");
    total += member->size();
  }
  tavrin::fuzz::require(total <= zip->total_cap, "all members stay within the total cap");
  return 0;
}
