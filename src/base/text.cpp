/*
 * Decodes, checks, repairs, counts and trims UTF-8 text. utf8_decode alone holds the rules for a
 * valid sequence; the validator, the counter, the lossy copy and the Unicode trim walk a string
 * through it and move on by the length it returns. A length of 0 means invalid, and each caller
 * then picks its own step or stops, since adding 0 would loop forever. The trimming functions
 * return views into the caller's bytes, which must outlive the result.
 */
#include "base/text.h"

#include <cstring>

namespace tavrin {

// Needs i < s.size(), as the first byte is read unchecked. `out` is written only on success.
size_t utf8_decode(std::string_view s, size_t i, char32_t& out) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const size_t n = s.size();
  const unsigned c0 = b(i);
  if (c0 < 0x80) {
    out = c0;
    return 1;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only start overlong forms and F5 upwards would pass 10FFFF, so they end in the
  // last branch together with stray continuation bytes.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2, cp = c0 & 0x1F, min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3, cp = c0 & 0x0F, min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned c = b(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The byte pattern alone is not enough. E0 80 AF yields 0x2F, below the minimum 0x800 for three
  // bytes, so it is overlong; ED A0 80 yields 0xD800, a surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  char32_t cp;
  while (i < s.size()) {
    // Runs of ASCII, most of a document, are passed eight bytes at a time.
    while (i + 8 <= s.size()) {
      uint64_t word;
      // Copying avoids an unaligned read. The mask is the same in every byte, so byte order does
      // not matter.
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8_decode(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Expects a valid code point and does not check it. U+20AC takes the three-byte branch and becomes
// E2 82 AC.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t utf8_code_points(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    char32_t cp = 0;
    const size_t len = utf8_decode(s, i, cp);
    // A truncated E2 82 counts as two here, although utf8_lossy turns it into one replacement
    // character.
    i += len == 0 ? 1 : len;
  }
  return n;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  char32_t cp;
  while (i < s.size()) {
    const size_t len = utf8_decode(s, i, cp);
    if (len == 0) {
      utf8_append(out, 0xFFFD);
      // Skip the longest prefix that could still have begun a valid sequence, so one broken
      // sequence gives one replacement character.
      size_t k = i + 1;
      while (k < s.size() && k < i + 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
        ++k;
      }
      i = k;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
  size_t begin = 0;
  char32_t cp;
  while (begin < s.size()) {
    const size_t len = utf8_decode(s, begin, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t len = utf8_decode(s, start, cp);
    // Stepping back over surplus continuation bytes can reach a sequence that ends before `end`;
    // the length check stops the trim there.
    if (len == 0 || start + len != end || !is_unicode_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string_view trim_ascii_space(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace tavrin
