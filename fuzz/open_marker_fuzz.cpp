// The open-marker reader (.opened_by.json) over any bytes: an accepted marker written back
// reads back and is written again the same.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "storage/lock.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<OpenMarker, JsonError> marker = read_open_marker(bytes);
  fuzz::require_round_trip(marker, [](const OpenMarker& m) { return serialize_open_marker(m); },
                           [](std::string_view b) { return read_open_marker(b); });
  return 0;
}
