// The page file reader over any bytes: its three forms agree, an accepted page written
// compactly or indented reads back and is written again the same, and the blank-page test
// takes any bytes.
#include <cstddef>
#include <cstdint>

#include "format/page_file.h"
#include "fuzz_check.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<PageData, JsonError> page = page_data_from_json_slice(bytes);
  fuzz::require_text_form_agrees(bytes, page, [](std::string_view t) { return page_data_from_json_str(t); });
  fuzz::require_tree_form_agrees(bytes, page, [](const JsonValue& v) { return page_data_from_json_value(v); });
  const auto read = [](std::string_view b) { return page_data_from_json_slice(b); };
  fuzz::require_round_trip(page, [](const PageData& p) { return serialize_page(p); }, read);
  fuzz::require_round_trip(page, [](const PageData& p) { return serialize_page_pretty(p); }, read);
  fuzz::require(is_blank_page(bytes) == (page && page->strokes.empty() && page->comments.empty() && !page->pdf_background),
                "blank-page test follows the reader");
  return 0;
}
