// The plain records in which laid-out text and formulas are handed on: a placed glyph, a filled
// rectangle (fraction bars, radical bars, over- and underlines) and one laid-out formula. None
// carries a colour; whoever draws them applies the text stroke's.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

struct PlacedGlyph {
  float x = 0.0f;        // pen position of the glyph's origin from the line's or formula's left edge
  float y = 0.0f;        // baseline offset from the line's or formula's baseline, positive down
  float size = 0.0f;     // em size
  float y_scale = 1.0f;  // vertical stretch about the baseline
  uint16_t glyph = 0;
  uint8_t family = 0;    // face key (media/system_faces.h): 0 Sans, 1 Mono, 2 and up a system face
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// x from the left edge, y the top edge from the baseline (positive down), height downwards.
struct RuleRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const RuleRect&, const RuleRect&) = default;
};

struct MathBox {
  std::vector<PlacedGlyph> glyphs;
  std::vector<RuleRect> rules;
  float width = 0.0f;
  float ascent = 0.0f;   // above the baseline, never negative
  float descent = 0.0f;  // below the baseline, never negative
};

}  // namespace tavrin
