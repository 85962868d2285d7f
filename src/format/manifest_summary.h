// What a list of notebooks shows of a manifest: its id, title, time and page count, read by the
// rules of the whole manifest (a text one reader refuses the other refuses too, with the same
// error) without keeping anything per page: each page entry is checked and counted, then
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"

namespace tavrin {

struct ManifestSummary {
  uint32_t format_version = 0;
  std::string id;
  std::string title;
  uint64_t modified_at = 0;
  // The entries of `pages`, or of `page_ids` when `pages` has none: the notebook's page count
  // as the page list of the whole manifest gives it.
  uint64_t page_count = 0;
};

// From JSON text already known to be valid UTF-8, like manifest_from_json_str.
Result<ManifestSummary, JsonError> manifest_summary_from_json_str(std::string_view text);

}  // namespace tavrin
