// Page titles: normalised to single blanks and at most 120 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/page.h"
#include "model/page_list.h"

namespace tavrin {

// The words of the text (split at runs of Unicode white space) joined by one blank, cut to 120
// characters; none when nothing is left.
std::optional<std::string> normalize_title(std::string_view text);

// The first n characters (Unicode scalar values) of UTF-8 text; invalid bytes count as U+FFFD.
std::string take_chars(std::string_view text, size_t n);

// Sets the normalised title of the first page with the id. False when there is no such page,
// the title is already that, or the page is not loaded or read-only. Records no history.
bool set_page_title(PageList& pages, uint64_t page_id, std::string_view text);

}  // namespace tavrin
