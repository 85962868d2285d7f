/*
 * Shapes strings for display: cuts a title between characters, prints floats in three forms, and
 * drops each occurrence of a three-byte UTF-8 sequence.
 */
#include "interface/text_forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/number_format.h"
#include "base/text.h"

namespace tavrin {

std::string shorten_text(std::string_view text, size_t n) {
  size_t i = 0;
  size_t count = 0;
  while (i < text.size() && count < n) {
    char32_t cp = 0;
    const size_t len = utf8_decode(text, i, cp);
    i += len == 0 ? 1 : len;  // an invalid byte counts as one character
    ++count;
  }
  std::string out(text.substr(0, i));
  // i stands between two characters, so none is split. The ellipsis comes on top of the n
  // characters: "Notizen" with n = 4 gives "Noti…".
  if (i < text.size()) out += "\xE2\x80\xA6";
  return out;
}

std::string format_trimmed(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  std::string s(buf);
  // 2.50 loses one zero; 3.00 loses both and then its point. Text without a point, such as "inf",
  // stays as it is.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string format_two_decimals(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  return buf;
}

std::string format_shortest(float value) { return format_float_plain(value); }

std::string strip_emoji_presentation(std::string_view text) {
  static constexpr std::string_view kVs16 = "\xEF\xB8\x8F";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t j = text.find(kVs16, i);
    if (j == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, j - i));
    i = j + kVs16.size();
  }
  return out;
}

}  // namespace tavrin
