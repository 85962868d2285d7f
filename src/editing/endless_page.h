// Turning the single page of a notebook into the endless page and back. The A4 sheet sits
// centred on (50000, 50000) of the endless page.
#pragma once

#include <cstddef>

#include "model/page.h"

namespace tavrin {

// Moves the strokes and comments onto the endless page and clears the history. Refused (false,
// nothing changes) unless the notebook has one page, loaded, not already endless and without a PDF.
bool page_to_endless(Page& page, size_t page_count);

// Moves the strokes and comments back onto an A4 sheet and clears the history. Refused unless
// the notebook has one loaded endless page whose strokes all lie within the centred sheet.
bool endless_page_to_a4(Page& page, size_t page_count);

}  // namespace tavrin
