/*
 * Answers the PDF document calls with fixed results: opening and rendering return an error, the
 * page count is 0, sizes are default values and the fit scale is 1.0.
 */
#include "pdf_doc.h"

namespace tavrin {

struct PdfDocument::Impl {};

// Defined below Impl because destroying the unique_ptr needs the complete type.
PdfDocument::PdfDocument() = default;
PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

Result<PdfDocument, std::string> open_pdf(std::string_view) { return make_error(std::string("not built yet")); }
uint64_t pdf_page_count(const PdfDocument&) { return 0; }
PdfSize pdf_visible_size(const PdfBox&, const PdfBox&) { return {}; }
double pdf_fit_scale(PdfSize, uint32_t) { return 1.0; }
Result<MipLevel, std::string> render_pdf_page_fit(const PdfDocument&, uint64_t, uint32_t) {
  return make_error(std::string("not built yet"));
}

}  // namespace tavrin
