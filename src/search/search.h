// Finding a query in the open notebook or in every notebook of the library: notebook and page
// titles, text boxes (plain text and LaTeX as typed), the text of PDF pages written on, and the
// handwriting recognised into the notebooks' caches. Every search reads afresh (the open
// notebook's loaded pages from memory, the rest from disk), matches ignoring case and stops at
// 80 hits. Nothing is reported: what cannot be read gives no hits. Runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/page.h"
#include "model/page_list.h"
#include "model/page_records.h"
#include "ocr/ocr_cache.h"

namespace tavrin {

inline constexpr size_t kMaxSearchHits = 80;
inline constexpr uint64_t kMaxSearchedPdfBytes = 128ull * 1024 * 1024;
inline constexpr size_t kPdfTextCacheEntries = 32;

struct SearchHit {
  std::string notebook;  // the notebook's directory name in the storage root
  std::string title;     // the notebook's title
  std::string snippet;   // the excerpt, behind "PDF: " or "✍: " for PDF text and handwriting
  size_t page_index = 0;
  uint64_t page_id = 0;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// The query as matched: trimmed of Unicode white space, lower-cased by the full Unicode mapping.
std::string prepare_search_query(std::string_view query);

// The excerpt around the first occurrence of a prepared query in `text`: up to 24 characters
// before and 36 after, "…" where text was cut; none when the text does not contain it. Line
// breaks of the text count as blanks.
std::optional<std::string> find_match(std::string_view text, std::string_view prepared_query);

// The hits of one notebook, its loaded pages from memory and the others from their files; the
// notebook's title is not searched.
std::vector<SearchHit> search_notebook(std::string_view name, std::string_view title, const PageList& pages,
                                       const std::filesystem::path& dir, std::string_view query);

// The open notebook's hits, then those of every other readable notebook of the storage root, in
// the library's order, each starting with its title.
std::vector<SearchHit> search_library(const std::filesystem::path& root, std::string_view open_name,
                                      std::string_view open_title, const PageList& pages,
                                      const std::filesystem::path& open_dir, std::string_view query);

// At most one hit for the text of page `background.page` of the PDF asset behind "PDF: ".
void search_pdf_text(std::vector<SearchHit>& hits, const std::filesystem::path& dir, std::string_view name,
                     std::string_view title, size_t page_index, uint64_t page_id,
                     const std::optional<PdfBackground>& background, std::string_view prepared_query);

// At most one hit for the page's recognised text (outdated or not) behind "✍: ".
void search_handwriting(std::vector<SearchHit>& hits, std::string_view name, std::string_view title, size_t page_index,
                        uint64_t page_id, const OcrCache& cache, std::string_view prepared_query);

// How many PDFs' page texts the process-wide cache holds now (for tests).
size_t pdf_text_cache_size();
void clear_pdf_text_cache();

}  // namespace tavrin
