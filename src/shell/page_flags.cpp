#include "shell/page_flags.h"

#include <cmath>

namespace tavrin {
namespace {

// The union of the strokes' boxes (a NaN coordinate ignored) lies on the centred sheet.
bool fits_centred_sheet(const Page& page) {
  if (page.strokes.empty()) return true;
  const auto& first = page.strokes.front().bbox;
  float min_x = first[0], min_y = first[1], max_x = first[2], max_y = first[3];
  for (const Stroke& s : page.strokes) {
    min_x = std::fmin(min_x, s.bbox[0]);
    min_y = std::fmin(min_y, s.bbox[1]);
    max_x = std::fmax(max_x, s.bbox[2]);
    max_y = std::fmax(max_y, s.bbox[3]);
  }
  // Written as "not outside" so that a side that is NaN for every stroke does not count.
  return !(min_x < kEndlessSheetCorner.x) && !(min_y < kEndlessSheetCorner.y) && !(max_x > kEndlessSheetCorner.x + kA4Extent.x) &&
         !(max_y > kEndlessSheetCorner.y + kA4Extent.y);
}

}  // namespace

PageFlags page_flags(const Document& doc, const NotebookManifest& manifest, bool continuous_scroll) {
  const Layout layout = manifest.layout.value_or(continuous_scroll ? Layout::Continuous : Layout::Paged);
  PageFlags f;
  const bool single = doc.pages.size() == 1;
  const Page* p = single ? &doc.pages.front() : nullptr;
  if (p != nullptr && p->size[0] == 100000.0f && p->size[1] == 100000.0f) {
    f.endless_page = true;
    f.continuous_layout = false;
    f.can_switch_endless = p->loaded && fits_centred_sheet(*p);
    return f;
  }
  f.continuous_layout = layout == Layout::Continuous;
  f.can_switch_endless = p != nullptr && p->loaded && !p->pdf_background;
  return f;
}

}  // namespace tavrin
