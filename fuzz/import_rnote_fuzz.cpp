// The Rnote reader over any bytes (gzip or JSON): reading either fails with one line or gives
// elements whose widths match their points and whose pictures match their sizes, cut into at
// most 2000 pages, every element on one of them.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_check.h"
#include "import/import_files.h"
#include "import/rnote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  auto json = tavrin::read_import_file(bytes, 1u << 24);
  if (!json) {
    tavrin::fuzz::require(json.error().find('\n') == std::string::npos, "errors are one line");
    return 0;
  }
  auto doc = tavrin::parse_rnote_document(*json);
  if (!doc) {
    tavrin::fuzz::require(doc.error().find('\n') == std::string::npos, "errors are one line", doc.error());
    return 0;
  }
  tavrin::fuzz::require(doc->dpi > 0 && doc->format_width >= 1 && doc->format_height >= 1, "a usable format");
  const tavrin::RnotePageGrid grid = tavrin::rnote_page_grid(*doc);
  const uint32_t pages = grid.cols * grid.rows;
  tavrin::fuzz::require(pages >= 1 && pages <= 2000, "between 1 and 2000 pages");
  for (const tavrin::RnoteElement& element : doc->elements) {
    if (const auto* line = std::get_if<tavrin::RnotePolyline>(&element)) {
      tavrin::fuzz::require(line->points.size() == line->widths.size(), "one width per point");
      // Transforms may carry points past the range of doubles; the stroke builder drops those.
      for (const auto& p : line->points)
        tavrin::fuzz::require(tavrin::rnote_page_of(grid, p) < pages, "every point has a page");
    } else if (const auto* bitmap = std::get_if<tavrin::RnoteBitmap>(&element)) {
      tavrin::fuzz::require(bitmap->pixels.size() == uint64_t{bitmap->width} * bitmap->height * 4,
                            "pixels match the picture's size");
    }
  }
  return 0;
}
