// New page and stroke ids, never one in use. Below its end a counter's value is free, since the
// counters stay past every id in use, and the counter moves on by one. At its end (2^64-1, a
// counter that cannot go higher, as a faulty or hostile writer may leave it) the largest free id
// is handed out, 2^64-1 itself while it is free, and the counter stays there. For a page, free
// means no page of the document has it; for a stroke, no stroke of a page in memory, nor one
// that page's undo or redo could bring back.
//
// When no id is free, nothing is handed out and the notice below is raised: the edit that wanted
// the id does not happen (Document's own makers of pages then add none: append_page and
// insert_page_after_current return the current index, duplicate_page too, next_page stays), and
// the frame tells the person.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/document.h"

namespace tavrin {

// What the interface says for the notice (German; translated where it is shown).
inline constexpr std::string_view kIdsExhaustedText = "Alle Seiten- und Strichnummern sind vergeben – nichts hinzugefügt";

std::optional<uint64_t> take_page_id(Document& doc);
std::optional<uint64_t> take_stroke_id(Document& doc);
// `count` of them at once, all different, in the order handed out.
std::optional<std::vector<uint64_t>> take_page_ids(Document& doc, size_t count);
std::optional<std::vector<uint64_t>> take_stroke_ids(Document& doc, size_t count);

// Gives strokes made for a page (not on one yet) new ids, in their order; false, and the strokes
// as they were, when not enough are free.
bool give_new_stroke_ids(Document& doc, std::vector<Stroke>& strokes);

// Whether ids were wanted and none was free since the last call; the call clears it. Raised on
// whichever thread took the ids (the UI thread's documents), read by the frame: the makers of
// ids sit in layers below the interface's messages.
bool take_ids_exhausted_notice();

// The `count` largest ids from 1 to 2^64-1 that are not in `used` (in any order, repeats
// allowed), largest first; none when there are fewer.
std::optional<std::vector<uint64_t>> largest_free_ids(std::vector<uint64_t> used, size_t count);

}  // namespace tavrin
