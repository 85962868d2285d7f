// Math layout: turns the MathItem tree of one formula into a MathBox of placed glyphs and rules,
// after TeX's scheme (four styles with their scales, spacing classes, limits above and below big
// operators). Every character is drawn upright in the text box's face, with the other built-in
// face and a table of replacement characters as fallbacks. Pure apart from a per-thread cache of
// glyph metrics; runs on any thread.
#pragma once

#include <span>

#include "text/glyph_records.h"
#include "text/latex.h"

namespace tavrin {

enum class MathStyle : uint8_t { Display, Text, Script, ScriptScript };

struct MathContext {
  float size = 1.0f;     // em size of the text box
  float axis = 0.25f;    // em: height of the math axis above the baseline
  float rule = 0.05f;    // em: thickness of every rule
  uint8_t face = 0;      // FontFamily tried first
  uint8_t fallback_face = 1;
};

// A glyph's metrics in em; `face` is kNoFace when no face has the character.
inline constexpr uint8_t kNoFace = 2;
struct GlyphMetrics {
  uint16_t glyph = 0;
  uint8_t face = kNoFace;
  float advance = 0.0f;
  float x_min = 0.0f;
  float x_max = 0.0f;
  float y_max = 0.0f;
  float y_min = 0.0f;
};

GlyphMetrics math_glyph_metrics(uint8_t face, uint8_t fallback_face, char32_t ch);
MathBox glyph_box(char32_t ch, uint8_t face, uint8_t fallback_face, float size);
MathBox stretched_glyph_box(char32_t ch, uint8_t face, uint8_t fallback_face, float size, float height,
                            float axis_shift);
void append_box(MathBox& parent, const MathBox& child, float dx, float dy);
MathBox layout_math_box(const MathContext& ctx, const MathItem& item, MathStyle style);
MathBox layout_math_list(const MathContext& ctx, std::span<const MathItem> items, MathStyle style,
                         bool after_ordinary);

// The scale of a style: 1, 1, 0.72, 0.56.
float style_scale(MathStyle style);

}  // namespace tavrin
