// The program's built-in font files, assembled into the binary at build time: DejaVu Sans, its
// bold face (the interface's strong texts) and DejaVu Sans Mono, and the symbol face (Symbola) that draws the interface's pictographs. The
// bytes are constant and live as long as the process.
//
// The two text faces are also offered parsed: `ensure_builtin_face` parses a family's face on
// its first use (once per process, under a once-guard, so threads that ask at the same time wait
// for the one parse) and hands out a read-only face that any thread reads without locking: the
// metrics, character map, advances, kerning pairs, glyph boxes and outlines that text layout and
// text rasterising need. A parsed face is never destroyed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/page_records.h"

namespace tavrin {

enum class BuiltinFace : uint8_t { Sans, Mono, Symbols, SansBold };

// The face's font file; empty for the symbol face when the build found no symbol font.
std::span<const uint8_t> builtin_face_bytes(BuiltinFace face);

// The font file of a text family (Sans or Mono).
std::span<const uint8_t> font_for_family(FontFamily family);

// A glyph's outline bounding box in font units (y up); all 0 for a glyph without outline.
struct GlyphBounds {
  int x_min = 0;
  int y_min = 0;
  int x_max = 0;
  int y_max = 0;
  bool has_outline = false;
};

// One step of a glyph's outline in font units (y up): a move, a line, a quadratic curve through
// the control point (cx, cy) or a cubic one through (cx, cy) and (cx1, cy1), each ending at (x, y).
struct OutlineStep {
  enum class Kind : uint8_t { Move, Line, Quad, Cubic };
  Kind kind = Kind::Move;
  int x = 0, y = 0, cx = 0, cy = 0, cx1 = 0, cy1 = 0;
};

// One parsed face: a built-in text face, or a system face taken for characters they lack
// (media/system_faces.h). Plain after parsing: every member function is const and lock-free.
struct ParsedFace {
  FontFamily family = FontFamily::Sans;
  int units_per_em = 2048;
  int ascender = 0;   // font units, y up
  int descender = 0;  // negative below the baseline
  int line_gap = 0;

  // The glyph index of a character, 0 when the face has none.
  uint16_t glyph_index(char32_t ch) const;
  // Horizontal advance of a glyph in font units (0 when the face gives none).
  int advance(uint16_t glyph) const;
  // The kerning value of a glyph pair from the first horizontal kerning subtable that has it.
  int kerning(uint16_t left, uint16_t right) const;
  GlyphBounds bounds(uint16_t glyph) const;

  // The glyph rasterised by signed-area coverage at scales (sx, sy) pixels per font unit, its
  // origin shifted by (fx, fy) pixels (0 <= f < 1). `left` and `top` are the pixel box's corner
  // relative to the origin's whole pixel; coverage is 0..255, row by row.
  struct Bitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
  };
  Bitmap rasterise(uint16_t glyph, float sx, float sy, float fx, float fy) const;
  // The glyph's contours (TrueType or CFF outlines alike); empty for a glyph without outline.
  std::vector<OutlineStep> outline(uint16_t glyph) const;

  const struct FaceTables* tables = nullptr;  // the parser's records over the constant bytes
};

const ParsedFace& ensure_builtin_face(FontFamily family);

// Parses face `index` of a font file or collection whose bytes outlive the face; nothing when
// the bytes are no font it can read. The face's tables are never freed.
std::optional<ParsedFace> parse_face(std::span<const uint8_t> bytes, int index);

// How often the family's face was parsed in this process (0 before its first use, then 1).
int builtin_face_parse_count(FontFamily family);

}  // namespace tavrin
