// The vector PDF of a notebook. Each page becomes a PDF page of its own size whose content
// sits in five optional-content layers ("Background", "PDF", "Images", "Text", "Ink"): the paper
// pattern, a PDF background page as a picture, the pictures (JPEG files carried over as they
// are), the text boxes as real text in the built-in faces (embedded whole as "TavrinFont{n}"),
// and the ink as filled outlines. Opacity goes through named graphics states
// "TavrinAlpha{pct}"; comments become text notes in their author's colour; titled and
// bookmarked pages outline entries.
//
// Pages are asked for one at a time; while the next is built, helper threads of the export
// draw the ink of the last few and pack their streams, and each page's streams are set aside
// in order and let go, so memory follows a few pages (held to a byte budget), not the
// notebook. The file itself is written at the end, its objects numbered in the order they are
// made: the page tree, the fonts, the layers' groups, page after page, the outline, the
// catalog and the info, then each page's opacity states and the PDF backgrounds' form objects.
// Called on any thread; the only state shared between exports is the packed embedded faces
// (font_streams.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "export/pdf_file.h"
#include "geometry/vocabulary.h"
#include "model/page.h"

namespace tavrin {

using AuthorColour = std::function<Rgba(std::string_view author)>;

struct PdfExportInput {
  size_t page_count = 0;
  // Page `index` (0-based), fully loaded; an error ends the export with its message.
  std::function<Result<Page, std::string>(size_t index)> page;
  std::filesystem::path assets_dir;  // pictures and PDF backgrounds are read from here
  Rgba pattern_colour{0.8f, 0.8f, 0.8f, 1.0f};
  // The colour that marks a comment's author, as the interface marks them; without it notes
  // are yellow.
  AuthorColour author_colour;
  // Helper threads that draw and pack pages meanwhile; none given: one per core (see
  // export_pool.h), none for a single page. 0 does everything on the calling thread, with the
  // same bytes.
  std::optional<size_t> helpers;
};

// Writes the whole PDF into `file` (begun and finished here). The error is a display text.
Status<std::string> write_notebook_pdf(PdfFile& file, const PdfExportInput& input);

// An endless page cut to the part that holds content (on a 35 mm raster, never past the page),
// or an A4 sheet in its middle when it holds nothing; other pages come back unchanged.
Page cut_endless_page(Page page);

// The most pixels a picture may decode to, and the longer side of a PDF background drawn as a
// picture: checked before any pixel is allocated.
inline constexpr uint64_t kExportPictureByteLimit = 256ull * 1024 * 1024;
inline constexpr uint64_t kExportAssetFileLimit = 64ull * 1024 * 1024;
inline constexpr uint32_t kRasterPageMaxSide = 4000;
inline constexpr float kRasterPageDpi = 200.0f;

// The longer side in pixels of a PDF background drawn as a picture: 200 dpi, never past the
// ceiling; 0 for a size that is not a number.
uint32_t raster_background_side(const PdfBackground& background);

}  // namespace tavrin
