// The import of a PDF file as a new notebook over any bytes: a refused PDF leaves nothing in
// the storage root and is told in one line; an accepted one has 1 to 2000 pages, each of a
// finite size of at least one point, becomes a notebook of that many pages numbered from 1
// whose every page shows its page of the stored PDF at the size the PDF gives, landscape pages
// 2970 wide and all others A4.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "import/import_file.h"
#include "import/pdf_pages.h"
#include "text/text_layout.h"

using namespace tavrin;

namespace {

void require_units(PdfPageSize pt, PageSize units) {
  if (pt.width <= pt.height) {
    fuzz::require(units == PageSize{2100.0f, 2970.0f}, "a portrait page is A4");
  } else {
    fuzz::require(units[0] == 2970.0f && units[1] >= 1.0f && units[1] <= 2970.0f,
                  "a landscape page is 2970 wide and at most as high");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(fuzz::bytes_of(data, size));
  const Result<std::vector<PdfPageSize>, std::string> sizes = pdf_page_sizes(bytes);
  if (sizes) {
    fuzz::require(!sizes->empty() && sizes->size() <= kMaxPdfImportPages, "a PDF gives 1 to 2000 pages");
    for (const PdfPageSize& s : *sizes) {
      fuzz::require(std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 1.0f && s.height >= 1.0f,
                    "a page size is finite and at least one point");
      require_units(s, pdf_page_units(s));
    }
  }

  const std::filesystem::path root = fuzz::scratch_dir() / "root";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  const BuiltinTextLayouter layouter;
  Result<ImportedNotebook, std::string> imported = import_pdf_bytes(root, "Import", bytes, layouter);
  fuzz::require(imported.ok() == sizes.ok(), "the import takes exactly the PDFs whose pages are known");
  if (!imported) {
    fuzz::require(imported.error() == sizes.error(), "a refused import tells why the PDF was refused");
    fuzz::require(!imported.error().empty() && imported.error().find('\n') == std::string::npos,
                  "a refusal is one line", imported.error());
    fuzz::require(std::filesystem::is_empty(root, ec), "a refused import leaves no folder behind");
    return 0;
  }
  const PageList& pages = imported->document.pages;
  fuzz::require(pages.size() == sizes->size(), "one notebook page per PDF page");
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const PdfPageSize pt = (*sizes)[i];
    fuzz::require(p.id == i + 1, "pages are numbered from 1");
    fuzz::require(p.pdf_background && p.pdf_background->page == i && p.pdf_background->width_pt == pt.width &&
                      p.pdf_background->height_pt == pt.height,
                  "a page shows its page of the PDF at its size");
    fuzz::require(p.size == pdf_page_units(pt), "a page has the size of its PDF page");
  }
  fuzz::require(imported->dir.parent_path() == root, "the notebook is a folder of the storage root");
  std::filesystem::remove_all(imported->dir, ec);
  return 0;
}
