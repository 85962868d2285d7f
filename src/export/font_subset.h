// A TrueType font cut down to the glyphs a document draws. Glyph ids stay as they are (the
// layout's ids are the embedded file's ids): the outlines of every other glyph are emptied, and
// the tables a PDF viewer does not read for an embedded CID font (layout, kerning, device
// metrics, names beyond the required) are left out. Composite glyphs keep their components.
// Pure: no state; any thread.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "base/result.h"

namespace tavrin {

// The subset font file, or a message when the font is not a TrueType file with glyf outlines.
Result<std::string, std::string> subset_truetype(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs);

// The six capital letters that name a subset in a PDF ("ABCDEF+Name"), from the glyph set.
std::string subset_tag(const std::set<uint16_t>& glyphs);

}  // namespace tavrin
