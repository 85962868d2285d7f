/*
 * Converts a page between A4 and endless by shifting its content by the sheet corner and swapping
 * the page size. The two directions use opposite offsets, so a round trip restores positions up to
 * float rounding. Every condition is tested before the first change, so a refusal leaves the page
 * as it was.
 */
#include "editing/endless_page.h"

#include <cmath>

namespace tavrin {

namespace {

// Comments move with the strokes so that each stays beside the content it annotates.
void move_content(Page& page, float dx, float dy) {
  for (Stroke& s : page.strokes) translate_stroke(s, dx, dy);
  for (Comment& c : page.comments) {
    c.x += dx;
    c.y += dy;
  }
}

}  // namespace

bool page_to_endless(Page& page, size_t page_count) {
  if (page_count != 1 || !page.loaded || page.size == kEndlessPageSize || page.pdf_background) return false;
  move_content(page, kEndlessSheetCorner.x, kEndlessSheetCorner.y);
  page.size = kEndlessPageSize;
  // Older history entries hold strokes in the previous coordinates; undoing one would put them
  // back in the wrong place.
  page.history.clear();
  page.geometry_dirty = true;
  return true;
}

bool endless_page_to_a4(Page& page, size_t page_count) {
  if (page_count != 1 || page.size != kEndlessPageSize || !page.loaded) return false;
  // Only strokes can block the change. A page without any passes, and comments are moved without a
  // test of their position.
  if (!page.strokes.empty()) {
    Bbox u = page.strokes[0].bbox;
    for (const Stroke& s : page.strokes) {
      u[0] = std::fmin(u[0], s.bbox[0]);
      u[1] = std::fmin(u[1], s.bbox[1]);
      u[2] = std::fmax(u[2], s.bbox[2]);
      u[3] = std::fmax(u[3], s.bbox[3]);
    }
    const bool inside = u[0] >= kEndlessSheetCorner.x && u[1] >= kEndlessSheetCorner.y &&
                        u[2] <= kEndlessSheetCorner.x + kA4PageSize[0] && u[3] <= kEndlessSheetCorner.y + kA4PageSize[1];
    if (!inside) return false;  // a NaN bound fails every comparison
  }
  move_content(page, -kEndlessSheetCorner.x, -kEndlessSheetCorner.y);
  page.size = kA4PageSize;
  page.history.clear();
  page.geometry_dirty = true;
  return true;
}

}  // namespace tavrin
