// What save_page needs to tell an outside page file from its own and to keep one it cannot
// merge: the equality of page records and the name of a conflict copy.
#pragma once

#include <cstdint>
#include <filesystem>

#include "model/page_records.h"

namespace tavrin {

// All fields equal, strokes and comments in order. Floats compare as numbers: 0.0 equals
// -0.0 and a NaN equals nothing, not even itself; strings byte by byte.
bool page_data_eq(const PageData& a, const PageData& b);

// The first free name for a copy of page `page_id`'s outside version in `dir`:
// "page_{id} (conflict {seconds}).json", then "page_{id} (conflict {seconds}-{n}).json" for
// n = 1, 2, ... A name counts as taken only when a file is known to exist under it.
std::filesystem::path page_conflict_copy_path(const std::filesystem::path& dir, uint64_t page_id, uint64_t seconds);

}  // namespace tavrin
