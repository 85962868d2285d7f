/*
 * Cleans up page titles and sets them on pages. normalize_title repairs the UTF-8, collapses white
 * space and cuts the length with take_chars; set_page_title stores the result if the page may be
 * edited.
 */
#include "model/page_title.h"

#include "base/text.h"

namespace tavrin {

namespace {
constexpr size_t kMaxTitleChars = 120;
}

// Counts code points, not bytes, so a cut never splits a sequence. An undecodable byte becomes one
// replacement character and counts as one.
std::string take_chars(std::string_view text, size_t n) {
  std::string out;
  size_t i = 0;
  size_t count = 0;
  while (i < text.size() && count < n) {
    char32_t cp = 0;
    const size_t len = utf8_decode(text, i, cp);
    if (len == 0) {
      utf8_append(out, U'\uFFFD');
      i += 1;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
    ++count;
  }
  return out;
}

std::optional<std::string> normalize_title(std::string_view text) {
  const std::string clean = utf8_lossy(text);
  std::string joined;
  std::string word;
  size_t i = 0;
  // Adds the space only between words, so leading, trailing and repeated spaces vanish.
  auto flush = [&] {
    if (word.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += word;
    word.clear();
  };
  while (i < clean.size()) {
    char32_t cp = 0;
    size_t len = utf8_decode(clean, i, cp);  // valid after utf8_lossy
    if (len == 0) len = 1;
    if (is_unicode_space(cp)) {
      flush();
    } else {
      word.append(clean, i, len);
    }
    i += len;
  }
  flush();
  std::string cut = take_chars(joined, kMaxTitleChars);
  // Text of spaces alone ends here, and set_page_title then removes the title.
  if (cut.empty()) return std::nullopt;
  return cut;
}

bool set_page_title(PageList& pages, uint64_t page_id, std::string_view text) {
  std::optional<std::string> title = normalize_title(text);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Searches by the slot reader so that only the matching page gets a body.
    if (pages.id(i) != page_id) continue;
    Page& page = pages[i];
    if (page.title == title) return false;
    if (!page.loaded || page.read_only) return false;
    page.title = std::move(title);
    return true;
  }
  return false;
}

}  // namespace tavrin
