#include "search/search.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text.h"
#include "format/manifest_file.h"
#include "format/page_file.h"
#include "media/pdf_doc.h"
#include "storage/assets.h"
#include "storage/library_scan.h"
#include "storage/page_load.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {

constexpr size_t kContextBefore = 24;
constexpr size_t kContextAfter = 36;
// Far above any manifest; a larger one is passed over like an unreadable one.
constexpr uint64_t kMaxManifestBytes = 64ull * 1024 * 1024;

std::string lower_case(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Characters (Unicode scalar values) in valid UTF-8: every byte that does not continue one.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return n;
}

// The byte offset of character `index` (the end when there are fewer).
size_t byte_of_char(std::string_view s, size_t index) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u) {
      if (chars == index) return i;
      ++chars;
    }
  }
  return s.size();
}

bool full(const std::vector<SearchHit>& hits) { return hits.size() >= kMaxSearchHits; }

void add_hit(std::vector<SearchHit>& hits, std::string_view name, std::string_view title, size_t page_index,
             uint64_t page_id, std::string snippet) {
  hits.push_back(SearchHit{std::string(name), std::string(title), std::move(snippet), page_index, page_id});
}

// One source of text: at most one hit, for its first occurrence.
void search_text(std::vector<SearchHit>& hits, std::string_view text, std::string_view query, std::string_view name,
                 std::string_view title, size_t page_index, uint64_t page_id) {
  if (full(hits)) return;
  if (auto excerpt = find_match(text, query)) add_hit(hits, name, title, page_index, page_id, std::move(*excerpt));
}

// The texts of a PDF file's pages, in page order; empty when it cannot be read.
std::vector<std::string> read_pdf_texts(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxSearchedPdfBytes) return {};
  auto bytes = read_regular_file(path, kMaxSearchedPdfBytes);
  if (!bytes) return {};
  auto doc = open_pdf(*bytes);
  if (!doc) return {};
  std::vector<std::string> texts;
  const uint64_t pages = pdf_page_count(*doc);
  texts.reserve(pages);
  for (uint64_t i = 0; i < pages; ++i) {
    auto text = pdf_page_text(*doc, i);
    texts.push_back(text ? std::move(*text) : std::string());
  }
  return texts;
}

struct PdfTextCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const std::vector<std::string>>> texts;  // by the asset file's path
};

PdfTextCache& pdf_text_cache() {
  static PdfTextCache* cache = new PdfTextCache;  // lives for the whole run
  return *cache;
}

// The strokes' text boxes in order, then the PDF page, then the recognised ink of one page.
template <class Strokes>
void search_page_content(std::vector<SearchHit>& hits, const Strokes& strokes,
                         const std::optional<PdfBackground>& background, const std::filesystem::path& dir,
                         std::string_view name, std::string_view title, size_t i, uint64_t id, std::string_view q) {
  for (const auto& s : strokes) {
    if (full(hits)) return;
    if (s.text) search_text(hits, s.text->content, q, name, title, i, id);
  }
  search_pdf_text(hits, dir, name, title, i, id, background, q);
}

bool contains(std::string_view hay, std::string_view needle) {
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// The same for a needle whose byte `rare` is rare in page files: the scan jumps from one such
// byte to the next (a page file is mostly digits, quotes and the samples' one-letter keys).
bool contains_by(std::string_view hay, std::string_view needle, size_t rare) {
  const char* const begin = hay.data();
  const char* const end = begin + hay.size();
  for (const char* p = begin + rare; p < end;) {
    p = static_cast<const char*>(std::memchr(p, needle[rare], static_cast<size_t>(end - p)));
    if (p == nullptr) return false;
    const char* start = p - rare;
    if (static_cast<size_t>(end - start) >= needle.size() && std::memcmp(start, needle.data(), needle.size()) == 0) {
      return true;
    }
    ++p;
  }
  return false;
}

// Whether a page file's bytes can give a hit at all, looked at without parsing the page (the
// search reads every page file of the library, and most hold only ink):
// - without a text box ("content") or a PDF background nothing in the file is searched;
// - without a PDF background, a plain ASCII query must occur in the bytes themselves, case
//   aside. Queries that could match otherwise are left to the parse: one with a blank (a line
//   break in the text is "\n" in the file), a quote or backslash (escaped in the file), a "k"
//   (the Kelvin sign lower-cases to it), and any file with \u escapes.
bool may_hold_hit(std::string& bytes, std::string_view q) {
  // The page writer puts the page's own members before its strokes, so the PDF background is
  // looked for only there: the strokes are nearly all of the file.
  const std::string_view all(bytes);
  const size_t strokes = all.find("\"strokes\"");
  if (contains(all.substr(0, strokes), "\"pdf_background\"")) return true;
  if (!contains_by(all, "\"content\"", 1)) return false;
  for (const char c : q) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u <= 0x20 || c == '"' || c == '\\' || c == 'k') return true;
  }
  if (contains_by(bytes, "\\u", 0)) return true;
  for (char& c : bytes) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  return contains(bytes, q);
}

void search_page_file(std::vector<SearchHit>& hits, const std::filesystem::path& dir, uint64_t page_id,
                      std::string_view name, std::string_view title, size_t i, std::string_view q) {
  if (full(hits)) return;
  auto bytes = read_regular_file(page_file_path(dir, page_id), kMaxPageFileBytes);
  if (!bytes || !may_hold_hit(*bytes, q)) return;
  auto file = load_page_file(dir, page_id);
  if (!file) return;  // the reader wrote its warning for a damaged file
  search_page_content(hits, file->page.strokes, file->page.pdf_background, dir, name, title, i, page_id, q);
}

std::vector<SearchHit> notebook_hits(std::string_view name, std::string_view title, const PageList& pages,
                                     const std::filesystem::path& dir, std::string_view q) {
  std::vector<SearchHit> hits;
  if (q.empty()) return hits;
  const OcrCache ocr = load_ocr_cache(dir);
  for (size_t i = 0; i < pages.size() && !full(hits); ++i) {
    // Pages not in memory are searched in their files, without being made whole here.
    const uint64_t id = pages.id(i);
    if (const std::string* page_title = pages.title(i)) search_text(hits, *page_title, q, name, title, i, id);
    if (pages.loaded(i)) {
      const Page& page = pages[i];
      search_page_content(hits, page.strokes, page.pdf_background, dir, name, title, i, id, q);
    } else {
      search_page_file(hits, dir, id, name, title, i, q);
    }
    search_handwriting(hits, name, title, i, id, ocr, q);
  }
  return hits;
}

void other_notebook_hits(std::vector<SearchHit>& hits, const std::filesystem::path& dir, std::string_view name,
                         std::string_view q) {
  auto text = read_regular_file(dir / "manifest.json", kMaxManifestBytes);
  if (!text || !is_valid_utf8(*text)) return;
  auto manifest = manifest_from_json_str(*text);
  if (!manifest) return;
  const std::string& title = manifest->title;
  const uint64_t first_id = manifest->pages.empty() ? 1 : manifest->pages.front().id;
  search_text(hits, title, q, name, title, 0, first_id);
  std::vector<uint64_t> ids;
  if (manifest->pages.empty()) ids = manifest->page_ids;
  else
    for (const PageMeta& meta : manifest->pages) ids.push_back(meta.id);
  const OcrCache ocr = load_ocr_cache(dir);
  for (size_t i = 0; i < ids.size() && !full(hits); ++i) {
    for (const PageMeta& meta : manifest->pages) {
      if (meta.id != ids[i]) continue;
      if (meta.title) search_text(hits, *meta.title, q, name, title, i, ids[i]);
      break;
    }
    search_page_file(hits, dir, ids[i], name, title, i, q);
    search_handwriting(hits, name, title, i, ids[i], ocr, q);
  }
}

}  // namespace

std::string prepare_search_query(std::string_view query) { return lower_case(trim_unicode_space(query)); }

std::optional<std::string> find_match(std::string_view text, std::string_view query) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string lower = lower_case(flat);
  const size_t at = lower.find(query);
  if (at == std::string::npos) return std::nullopt;
  const size_t c = char_count(std::string_view(lower).substr(0, at));
  const size_t q = char_count(query);
  const size_t n = char_count(flat);
  const size_t from = c > kContextBefore ? c - kContextBefore : 0;
  const size_t to = std::min(c + q + kContextAfter, n);
  std::string out;
  if (c > kContextBefore) out += "…";
  if (from < to) {
    const size_t b0 = byte_of_char(flat, from);
    out.append(flat, b0, byte_of_char(flat, to) - b0);
  }
  if (c + q + kContextAfter < n) out += "…";
  return std::string(trim_unicode_space(out));
}

std::vector<SearchHit> search_notebook(std::string_view name, std::string_view title, const PageList& pages,
                                       const std::filesystem::path& dir, std::string_view query) {
  return notebook_hits(name, title, pages, dir, prepare_search_query(query));
}

std::vector<SearchHit> search_library(const std::filesystem::path& root, std::string_view open_name,
                                      std::string_view open_title, const PageList& pages,
                                      const std::filesystem::path& open_dir, std::string_view query) {
  const std::string q = prepare_search_query(query);
  if (q.empty()) return {};
  std::vector<SearchHit> hits = notebook_hits(open_name, open_title, pages, open_dir, q);
  if (full(hits)) return hits;
  for (const LibraryEntry& entry : scan_library(root)) {
    if (full(hits)) break;
    if (entry.name == open_name || entry.damaged) continue;
    other_notebook_hits(hits, root / entry.name, entry.name, q);
  }
  return hits;
}

void search_pdf_text(std::vector<SearchHit>& hits, const std::filesystem::path& dir, std::string_view name,
                     std::string_view title, size_t page_index, uint64_t page_id,
                     const std::optional<PdfBackground>& background, std::string_view q) {
  if (!background || full(hits) || !is_asset_file_name(background->asset)) return;
  const std::string path = (dir / "assets" / background->asset).string();
  PdfTextCache& cache = pdf_text_cache();
  std::shared_ptr<const std::vector<std::string>> texts;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.texts.find(path); it != cache.texts.end()) texts = it->second;
  }
  if (!texts) {
    // Read without the lock: parsing can take long. A failure is remembered as an empty list.
    texts = std::make_shared<const std::vector<std::string>>(read_pdf_texts(path));
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.texts.size() >= kPdfTextCacheEntries) cache.texts.clear();
    cache.texts[path] = texts;
  }
  if (background->page >= texts->size()) return;
  if (auto excerpt = find_match((*texts)[background->page], q)) {
    add_hit(hits, name, title, page_index, page_id, "PDF: " + *excerpt);
  }
}

void search_handwriting(std::vector<SearchHit>& hits, std::string_view name, std::string_view title, size_t page_index,
                        uint64_t page_id, const OcrCache& cache, std::string_view q) {
  if (full(hits)) return;
  const auto text = ocr_cache_get(cache, page_id);
  if (!text) return;
  if (auto excerpt = find_match(*text, q)) add_hit(hits, name, title, page_index, page_id, "✍: " + *excerpt);
}

size_t pdf_text_cache_size() {
  PdfTextCache& cache = pdf_text_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.texts.size();
}

void clear_pdf_text_cache() {
  PdfTextCache& cache = pdf_text_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.texts.clear();
}

}  // namespace tavrin
