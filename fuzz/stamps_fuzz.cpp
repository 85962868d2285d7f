// The stamps.json reader over any bytes: an accepted file written back reads back and is
// written again the same, and the stamps made from it can be placed on a page.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "storage/stamps.h"

using namespace tavrin;

namespace {

// Text boxes without lines: the layout start-up uses until text is laid out.
struct NoLines final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<StampFile, JsonError> file = parse_stamp_file(bytes);
  fuzz::require_round_trip(file, [](const StampFile& f) { return serialize_stamp_file(f); },
                           [](std::string_view b) { return parse_stamp_file(b); });
  if (!file) return 0;

  const NoLines layout;
  const std::vector<StampRecord> stamps = stamps_from_file(*file, layout);
  fuzz::require(stamps.size() <= kMaxStamps, "at most 64 stamps");
  uint64_t next_object_id = 1;
  for (const StampRecord& stamp : stamps) {
    fuzz::require(!stamp.strokes.empty(), "a stamp keeps a stroke");
    const std::vector<Stroke> placed = place_stamp_strokes(stamp.strokes, next_object_id, 100.0f, 100.0f);
    fuzz::require(placed.size() == stamp.strokes.size(), "placing keeps every stroke");
  }
  return 0;
}
