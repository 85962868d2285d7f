/*
 * Makes notebook pages from the pages of a PDF, each showing one PDF page as its background. Sizes
 * are measured in PDF units first, then turned into page records with ids, page dimensions and
 * outline titles. Inserting into an open document chains these steps, storing the PDF as an asset
 * between measuring and building.
 */
#include "import/pdf_pages.h"

#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "import/pdf_outline.h"
#include "media/pdf_doc.h"
#include "model/record_build.h"
#include "storage/assets.h"

namespace tavrin {

Result<std::vector<PdfPageSize>, std::string> pdf_page_sizes(std::string_view bytes) {
  Result<PdfDocument, std::string> doc = open_pdf(bytes);
  if (!doc) return make_error(std::move(doc).error());
  const uint64_t count = pdf_page_count(*doc);
  if (count == 0) return make_error(std::string(tr("Das PDF enthält keine Seiten")));
  if (count > kMaxPdfImportPages) {
    return make_error(format_named(tr("Das PDF hat {count} Seiten, höchstens {max} werden unterstützt"),
                                   {{"count", count}, {"max", static_cast<uint64_t>(kMaxPdfImportPages)}}));
  }
  std::vector<PdfPageSize> sizes;
  sizes.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const PdfSize shown = pdf_page_shown_size(*doc, i);
    const float w = static_cast<float>(shown.width), h = static_cast<float>(shown.height);
    constexpr float kTiny = 1.0f / 4096.0f;
    // Written as negated comparisons so that NaN also takes the fixed size. Sizes that pass are
    // raised to at least 1.
    if (!(w > kTiny) || !(h > kTiny)) {
      sizes.push_back(PdfPageSize{595.27557f, 841.88977f});
    } else {
      sizes.push_back({std::max(w, 1.0f), std::max(h, 1.0f)});
    }
  }
  return sizes;
}

// Portrait and square pages all get 2100 x 2970, whatever their proportions; a landscape page
// keeps its own. For example, 800 x 400 gives 2970 x 1485.
PageSize pdf_page_units(PdfPageSize size) {
  const float w = std::max(size.width, 1.0f), h = std::max(size.height, 1.0f);
  if (w <= h) return {2100.0f, 2970.0f};
  return {2970.0f, std::max(std::round(h * 2970.0f / w), 1.0f)};
}

std::vector<PageData> pdf_page_records(std::string_view pdf_bytes, const std::string& asset,
                                       const std::vector<PdfPageSize>& sizes, uint64_t first_id) {
  std::vector<PageData> pages;
  pages.reserve(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    PageData p;
    p.format_version = 9;
    p.id = first_id + i;
    p.background = Background::Blank;
    const PageSize units = pdf_page_units(sizes[i]);
    // p.size is set only when it differs from 2100 x 2970.
    if (units != PageSize{2100.0f, 2970.0f}) p.size = units;
    p.pdf_background = PdfBackground{asset, static_cast<uint32_t>(i), sizes[i].width, sizes[i].height};
    pages.push_back(std::move(p));
  }
  for (PdfOutlineTitle& entry : read_pdf_outline_titles(pdf_bytes)) {
    // The first outline entry for a page gives its title, later ones are skipped. The index is
    // checked because the outline is read separately from the sizes.
    if (entry.page >= pages.size() || pages[entry.page].title) continue;
    PageData& page = pages[entry.page];
    page.title = std::move(entry.title);
    page.bookmarked = true;
    page.outline_level = entry.outline_level;
  }
  return pages;
}

// Inserts after the current page and returns the new pages as a half-open range: with current at 2
// of 5 pages and 3 inserted, (3, 6). The failing steps come before the first change to doc, so an
// error returned here leaves the document as it was. doc.current is not moved.
Result<std::pair<size_t, size_t>, std::string> insert_pdf_pages(const std::filesystem::path& notebook_dir,
                                                                Document& doc, const std::string& bytes,
                                                                const TextLayouter& layouter) {
  if (doc.pages.size() == 1 && doc.pages.front().size == PageSize{100000.0f, 100000.0f}) {
    return make_error(std::string(tr("In ein endloses Notizbuch lassen sich keine Seiten einfügen")));
  }
  Result<std::vector<PdfPageSize>, std::string> sizes = pdf_page_sizes(bytes);
  if (!sizes) return make_error(std::move(sizes).error());
  Result<std::string, AssetImageError> asset = store_pdf_asset(notebook_dir / kAssetsFolder, bytes);
  if (!asset) return make_error(asset.error().display());
  const std::vector<PageData> records = pdf_page_records(bytes, *asset, *sizes, doc.next_page_id);
  // Reserves the ids just given out: from 7, three pages take 7 to 9 and the next is 10.
  doc.next_page_id += records.size();
  // The minimum covers a document without pages, where current + 1 would lie past the end.
  const size_t at = std::min(doc.current + 1, doc.pages.size());
  std::vector<Page> pages;
  pages.reserve(records.size());
  for (const PageData& r : records) {
    pages.push_back(page_from_record(r, layouter));
    pages.back().made_here = new_made_here_mark();
  }
  doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(pages.begin()),
                   std::make_move_iterator(pages.end()));
  return std::make_pair(at, at + records.size());
}

}  // namespace tavrin
