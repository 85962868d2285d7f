// PDF documents opened from bytes and their pages rendered to pixels, over poppler-glib and
// cairo. Every poppler call of the process goes through one mutex (poppler is not safe to use
// from several threads at once), so documents may be opened, rendered and closed on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

// One level of a mipmap chain, or a rendered page: 4 bytes per pixel in the order red, green,
// blue, alpha, rows from top to bottom without gaps (pixels.size() == 4 * width * height).
struct MipLevel {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// An opened PDF document. Movable, not copyable; closing it takes the poppler mutex, which the
// process holds for good once it exits: a document must not be a static object.
class PdfDocument {
 public:
  struct Impl;
  PdfDocument();
  explicit PdfDocument(std::unique_ptr<Impl> impl);
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  bool is_open() const { return impl_ != nullptr; }
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens a document from the bytes of a file (they are copied). Errors are the translated texts
// "Die Datei ist kein lesbares PDF" and, for any decryption failure, "Das PDF ist verschlüsselt
// oder passwortgeschützt und kann nicht geöffnet werden".
Result<PdfDocument, std::string> open_pdf(std::string_view bytes);

// The number of pages; 0 for a document that is not open.
uint64_t pdf_page_count(const PdfDocument& doc);

// A page box in PDF points: left, bottom, right, top.
struct PdfBox {
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double top = 0.0;
};

struct PdfSize {
  double width = 0.0;
  double height = 0.0;
};

// The visible part of a page: media box ∩ crop box, never of negative size. A NaN edge of one
// box is replaced by the other box's edge.
PdfSize pdf_visible_size(const PdfBox& media, const PdfBox& crop);

// A page's visible size in points as shown: its crop box, turned by the page's rotation. A page
// past the end has size 0.
PdfSize pdf_page_shown_size(const PdfDocument& doc, uint64_t index);

// The rendering scale that fits the longer side of a visible box to `target_px` pixels, at most
// 16. A side of (almost) zero length counts the longer side as an A4 page height (841.8898 pt).
double pdf_fit_scale(PdfSize visible, uint32_t target_px);

// Renders page `index` (from 0) onto opaque white so that its longer side gets `target_px`
// pixels (see pdf_fit_scale); the image is level 0 of a mip chain. A page past the end gives
// "Seite {number} fehlt im PDF" with number = index + 1 (translated).
Result<MipLevel, std::string> render_pdf_page_fit(const PdfDocument& doc, uint64_t index, uint32_t target_px);

// The same on a transparent background, alpha straight (not premultiplied).
Result<MipLevel, std::string> render_pdf_page_fit_transparent(const PdfDocument& doc, uint64_t index,
                                                              uint32_t target_px);

// Page `index` converted to an SVG document of the page's size in points, drawn on opaque white.
Result<std::string, std::string> pdf_page_to_svg(const PdfDocument& doc, uint64_t index);

// The text of page `index` as the PDF library extracts it (its spacing and line breaks).
Result<std::string, std::string> pdf_page_text(const PdfDocument& doc, uint64_t index);

// The translated message of a failure inside the PDF library.
std::string pdf_internal_error();

}  // namespace tavrin
