/*
 * Derives a person's colour and initial from the name alone, so equal names are marked alike with
 * nothing stored.
 */
#include "interface/badge.h"

#include <unicode/ustring.h>

#include "base/text.h"
#include "storage/assets.h"

namespace tavrin {

Rgba8 badge_colour(std::string_view name) { return kBadgeColours[sha256(name)[0] % kBadgeColours.size()]; }

std::string badge_initial(std::string_view name) {
  char32_t cp = 0;
  const size_t len = name.empty() ? 0 : utf8_decode(name, 0, cp);
  if (len == 0) return {};
  // A code point needs at most two UTF-16 units; one that cannot be encoded sets `failed`, and the
  // name's own bytes come back unchanged.
  UChar in[2];
  int32_t in_len = 0;
  UBool failed = false;
  U16_APPEND(in, in_len, 2, static_cast<UChar32>(cp), failed);
  if (failed) return std::string(name.substr(0, len));
  // Upper case can be longer than its source.
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t upper_len = u_strToUpper(upper, 8, in, in_len, "", &status);
  if (U_FAILURE(status)) return std::string(name.substr(0, len));
  std::string out;
  for (int32_t i = 0; i < upper_len;) {
    UChar32 c = 0;
    U16_NEXT(upper, i, upper_len, c);
    utf8_append(out, static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace tavrin
