// The PDF opener over any bytes: an opened document tells its page count, its first page
// renders (small) to the pixels its size says, and a page past the end is refused.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "media/pdf_doc.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const Result<PdfDocument, std::string> doc = open_pdf(bytes);
  if (!doc) return 0;
  const uint64_t pages = pdf_page_count(*doc);
  if (pages > 0) {
    const Result<MipLevel, std::string> page = render_pdf_page_fit(*doc, 0, 64);
    if (page) {
      fuzz::require(page->pixels.size() == uint64_t{4} * page->width * page->height,
                    "a rendered page holds 4 x width x height bytes");
    }
  }
  fuzz::require(!render_pdf_page_fit(*doc, pages, 64).ok(), "a page past the end is refused");
  return 0;
}
