// PDF files as notebook pages: the size of each page in points (at most 2000 pages), and one
// page record per PDF page carrying that page as its background and the titles of the PDF's
// outline. Only reads the PDF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/document.h"
#include "model/page_records.h"
#include "model/text_layout.h"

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

// One blank page record per size, ids from `first_id`, each showing its page of the asset. The
// pages the PDF's outline points at take their first entry's title, are bookmarked and keep its
// level.
std::vector<PageData> pdf_page_records(std::string_view pdf_bytes, const std::string& asset,
                                       const std::vector<PdfPageSize>& sizes, uint64_t first_id);

// Puts all pages of the PDF into the open document after its current page, the PDF stored once
// in the notebook's "assets" folder; next_page_id grows past them, the current index stays.
// Returns the index range of the new pages. An endless notebook is refused before anything is
// read: "In ein endloses Notizbuch lassen sich keine Seiten einfügen".
Result<std::pair<size_t, size_t>, std::string> insert_pdf_pages(const std::filesystem::path& notebook_dir,
                                                                Document& doc, const std::string& bytes,
                                                                const TextLayouter& layouter);

}  // namespace tavrin
