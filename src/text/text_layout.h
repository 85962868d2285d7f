// Text-box layout: turns a TextBox into a stack of lines of placed glyphs and rules, in the unit
// of the box's size (x right from the box's left edge, y down from its top). In a Sans box the
// content is prose with LaTeX: "$...$" and "\(...\)" flow inline, "$$...$$", "\[...\]" and the
// display environments stand centred on lines of their own. Mono boxes are laid out verbatim.
// Lines wrap at the wrap width. The lines of a paragraph that reads from right to left end at the
// right end of the box's widest line of prose. A paragraph with right-to-left text or a script that needs
// shaping is shaped as a whole and each wrapped line is ordered for display on its own
// (text/shaping.h); other text is placed glyph by glyph with the faces' pair kerning. Pure: no
// state between calls but the shaping fonts each thread keeps; any thread.
//
// `BuiltinTextLayouter` is the layout the page model asks for (model/text_layout.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/page_records.h"
#include "model/text_layout.h"
#include "text/glyph_records.h"

namespace tavrin {

struct LayoutLine {
  std::string text;  // the laid-out characters in logical order; U+FFFC for each formula
  std::vector<PlacedGlyph> glyphs;
  std::vector<RuleRect> rules;
  float width = 0.0f;
  // How far the line stands right of the box's edge, part of `width`: a display formula's
  // centring, or how far a right-to-left paragraph's line moves to end where the widest line
  // of prose ends.
  float indent = 0.0f;
  float y = 0.0f;
  float baseline = 0.0f;
  float height = 0.0f;
  // The glyphs were shaped and stand in visual order (right-to-left text, joined forms): they
  // cannot be read back one by one into `text`. Then each cluster names the glyphs
  // [first, first + count) that draw its characters (in logical order); a formula's glyphs
  // belong to none.
  bool visual_order = false;
  struct Cluster {
    uint32_t first = 0;
    uint32_t count = 0;
    std::string text;
    uint32_t source = 0;        // its first character among the source line's characters (a tab is one)
    uint32_t source_count = 0;  // how many of them it stands for
    bool rtl = false;
  };
  std::vector<Cluster> clusters;
};

struct TextLayout {
  std::vector<LayoutLine> lines;  // never empty
  float ascent = 0.0f;
  float line_height = 0.0f;
};

TextLayout layout_text_box(const TextBox& box, bool latex);
MathBox layout_formula(std::string_view source, bool display, FontFamily family, float size);

// What the segment scanner found in a Sans box's content.
struct TextSegment {
  enum class Kind : uint8_t { Text, Inline, Display };
  Kind kind = Kind::Text;
  std::string text;
  friend bool operator==(const TextSegment&, const TextSegment&) = default;
};
// `steps`, when given, counts the characters the scanner looked at (linear in the content).
std::vector<TextSegment> scan_text_segments(std::string_view content, uint64_t* steps = nullptr);

// A text as a toolkit that draws character after character from left to right shows it: each
// line that needs shaping laid out by this layout and written back in visual order, its Arabic
// letters as the presentation forms of their joined shapes, its mirrored brackets swapped.
// Other text comes back as it is.
std::string visual_text(std::string_view text);

// One line (without line breaks) as visual_text writes it, cluster by cluster from left to
// right: what is shown for each and which of the line's characters ([start, start + count),
// counted in characters) it stands for, and in which direction they run. Empty when the line
// needs no shaping: it is shown as it is.
struct VisualCluster {
  std::string shown;
  uint32_t start = 0;
  uint32_t count = 0;
  bool rtl = false;
};
std::vector<VisualCluster> visual_clusters(std::string_view line);

// The widest line of a layout, at least 0.
float widest_line(const TextLayout& layout);

class BuiltinTextLayouter final : public TextLayouter {
 public:
  TextLayoutMetrics layout_text_box(const TextBox& box, bool typeset) const override;
};

}  // namespace tavrin
