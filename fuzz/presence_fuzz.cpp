// The presence file reader over any bytes: an accepted record written back reads back equal.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "storage/presence.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  // Reading stops at this size; the reader is never given more.
  if (size > kMaxPresenceFileBytes) return 0;
  const Result<Presence, JsonError> presence = parse_presence(bytes);
  fuzz::require_round_trip(presence, [](const Presence& p) { return serialize_presence(p); },
                           [](std::string_view b) { return parse_presence(b); });
  return 0;
}
