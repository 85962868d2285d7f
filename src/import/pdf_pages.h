// PDF files as notebook pages: the size of each page in points (at most 2000 pages), and one
// page record per PDF page carrying that page as its background. Only reads the PDF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/page_records.h"

namespace tavrin {

inline constexpr size_t kMaxPdfImportPages = 2000;

struct PdfPageSize {
  float width = 0.0f;
  float height = 0.0f;
};

// Errors (translated): the PDF reader's, "Das PDF enthält keine Seiten",
// "Das PDF hat {count} Seiten, höchstens {max} werden unterstützt".
Result<std::vector<PdfPageSize>, std::string> pdf_page_sizes(std::string_view bytes);

// The page size in page units of a PDF page of w x h points: landscape 2970 wide, else A4.
PageSize pdf_page_units(PdfPageSize size);

// One blank page record per size, ids from `first_id`, each showing its page of the asset.
std::vector<PageData> pdf_page_records(const std::string& asset, const std::vector<PdfPageSize>& sizes,
                                       uint64_t first_id);

}  // namespace tavrin
