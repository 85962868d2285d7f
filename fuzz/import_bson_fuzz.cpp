// The BSON reader over any bytes: a document it accepts is a map that ends within the input at
// the length it declares, and reading the same bytes again gives the same shape.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "import/bson.h"

namespace {

size_t count_values(const tavrin::SaberValue& v) {
  size_t n = 1;
  for (const auto& item : v.items) n += count_values(item);
  for (const auto& m : v.members) n += count_values(m.value);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  size_t pos = 0;
  auto doc = tavrin::read_bson_document(bytes, pos, 0);
  if (!doc) {
    tavrin::fuzz::require(pos == 0, "a refused read leaves the position");
    return 0;
  }
  tavrin::fuzz::require(doc->is_map(), "a document is a map");
  tavrin::fuzz::require(pos >= 5 && pos <= bytes.size(), "a document ends within the input");
  uint32_t declared = 0;
  for (int k = 0; k < 4; ++k) declared |= uint32_t{static_cast<uint8_t>(bytes[k])} << (8 * k);
  tavrin::fuzz::require(declared == pos, "a document is as long as it declares");
  tavrin::fuzz::require(count_values(*doc) <= tavrin::kBsonMaxValues + 1, "the value cap holds");
  size_t again_pos = 0;
  auto again = tavrin::read_bson_document(bytes.substr(0, pos), again_pos, 0);
  tavrin::fuzz::require(again && again_pos == pos && count_values(*again) == count_values(*doc),
                        "the document alone reads the same");
  return 0;
}
