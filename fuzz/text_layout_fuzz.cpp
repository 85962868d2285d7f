// Text layout over any content, wrap width, size and font: the LaTeX parser, the math layout of a
// formula and the layout of a whole text box finish, and what they give grows with the content,
// never with the numbers. A box always has a line; a box of a finite, ordinary size gives finite
// positions whatever its wrap width.
//
// Input: a header of 11 bytes, then the content.
//   byte 0       bit 0 the Mono face, bit 1 display style for the lone formula, bit 2 no LaTeX
//   bytes 1..5   the wrap width, bytes 6..10 the size: a first byte below 0x80 picks one of
//                kSpecial (modulo its length), any other takes the next four bytes as a float
// A shorter input is read as if padded with zero bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "base/text.h"
#include "fuzz_check.h"
#include "model/text_layout.h"
#include "text/latex.h"
#include "text/math_layout.h"
#include "text/text_layout.h"

using namespace tavrin;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSpecial[] = {0.0f,   -0.0f, -1.0f,   std::numeric_limits<float>::quiet_NaN(), kInf,   -kInf,
                              1e38f,  -1e38f, 4e37f,  std::numeric_limits<float>::max(),     1e-38f, 1e-45f,
                              1.0f,   12.0f, 40.0f,   100.0f,                                2100.0f, 1e6f};
constexpr size_t kHeader = 11;

float number_at(const uint8_t* header) {
  if (header[0] < 0x80) return kSpecial[header[0] % (sizeof kSpecial / sizeof kSpecial[0])];
  float v = 0.0f;
  std::memcpy(&v, header + 1, sizeof v);
  return v;
}

// Whatever a layout holds, per character of its source: a character is a few glyphs at most
// (a tab four spaces, a stretched delimiter its pieces), a formula's structure a few rules.
constexpr size_t kItemsPerChar = 16;

// Characters as the layout reads them: an invalid byte is one character.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    char32_t cp = 0;
    i += std::max<size_t>(utf8_decode(s, i, cp), 1);
  }
  return n;
}

bool finite_box(const MathBox& b) {
  bool ok = std::isfinite(b.width) && std::isfinite(b.ascent) && std::isfinite(b.descent);
  for (const PlacedGlyph& g : b.glyphs) ok = ok && std::isfinite(g.x) && std::isfinite(g.y);
  for (const RuleRect& r : b.rules) ok = ok && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[kHeader] = {};
  if (size > 0) std::memcpy(header, data, std::min(size, kHeader));
  const std::string content = size > kHeader ? std::string(reinterpret_cast<const char*>(data) + kHeader, size - kHeader)
                                             : std::string();
  const FontFamily family = (header[0] & 1) != 0 ? FontFamily::Mono : FontFamily::Sans;
  const bool display = (header[0] & 2) != 0;
  const bool latex = (header[0] & 4) == 0;
  const float wrap_width = number_at(header + 1);
  const float text_size = number_at(header + 6);
  const size_t bound = kItemsPerChar * (char_count(content) + 1);
  // Sizes a text box is given in the program (and a bit beyond); their layout must stay finite.
  const bool ordinary_size = text_size >= 0.0f && text_size <= 10000.0f;

  // The parser alone, as the layout of a formula drives it.
  {
    CharCursor c = make_cursor(content);
    size_t groups = 0;
    for (bool done = false; !done && groups <= c.chars.size() + 1; ++groups) {
      const size_t before = c.pos;
      auto [items, end] = parse_latex_group(c, false);
      if (end == GroupEnd::EndOfInput) done = true;
      if (c.pos == before) ++c.pos;  // a group that stops on its closer leaves it for the caller
      (void)items;
    }
    fuzz::require(groups <= c.chars.size() + 1, "the parser moves on");
  }

  // One formula on its own, in the face and at the size of the box.
  const MathBox formula = layout_formula(content, display, family, text_size);
  fuzz::require(formula.glyphs.size() + formula.rules.size() <= bound, "a formula's items grow with its source",
                std::to_string(formula.glyphs.size() + formula.rules.size()) + " items");
  fuzz::require(!(formula.ascent < 0.0f) && !(formula.descent < 0.0f), "a formula's ascent and descent are not negative");
  if (ordinary_size) fuzz::require(finite_box(formula), "a formula of an ordinary size is finite");

  // The whole box, as the page model and the texture lay it out.
  const TextBox box{content, text_size, family, wrap_width};
  const TextLayout layout = layout_text_box(box, latex && family == FontFamily::Sans);
  fuzz::require(!layout.lines.empty(), "a laid-out box has a line");
  size_t items = 0;
  for (const LayoutLine& line : layout.lines) {
    items += line.glyphs.size() + line.rules.size();
    if (!ordinary_size || !std::isfinite(wrap_width)) continue;
    bool finite = std::isfinite(line.width) && std::isfinite(line.y) && std::isfinite(line.baseline) &&
                  std::isfinite(line.height);
    for (const PlacedGlyph& g : line.glyphs) finite = finite && std::isfinite(g.x) && std::isfinite(g.y);
    for (const RuleRect& r : line.rules) finite = finite && std::isfinite(r.x) && std::isfinite(r.y);
    fuzz::require(finite, "a box of an ordinary size and a finite wrap width is laid out finite");
  }
  fuzz::require(layout.lines.size() <= char_count(content) + 1, "a box has at most a line per character and one");
  fuzz::require(items <= bound, "a box's items grow with its content", std::to_string(items) + " items");

  const BuiltinTextLayouter layouter;
  const TextLayoutMetrics metrics = layouter.layout_text_box(box, latex && family == FontFamily::Sans);
  fuzz::require(metrics.lines.size() == layout.lines.size(), "the page model sees the lines of the layout");
  text_box_extent(box, metrics);
  return 0;
}
