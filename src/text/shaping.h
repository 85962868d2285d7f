// Shaping and bidirectional ordering of a paragraph of text: the embedding levels of its
// characters (Unicode's bidirectional algorithm, through FriBidi), the glyphs of a run of one
// face, direction and script with their joined forms, ligatures and mark positions (through
// HarfBuzz), and the visual order of one line of the paragraph after it was wrapped.
//
// Text that holds none of the characters `needs_shaping` names is drawn glyph by glyph in logical
// order and never comes here. Pure apart from a per-thread cache of the shaping fonts; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Whether a character asks for shaping or reordering: a right-to-left letter (Hebrew, Arabic,
// Syriac, Thaana, N'Ko, ...), a letter of a script whose forms depend on their neighbours
// (Devanagari and the other Indic scripts, Tibetan, Myanmar, Khmer), or an explicit direction
// mark or embedding.
bool needs_shaping(char32_t ch);

// The resolved embedding levels of one paragraph, one per character, and the paragraph's level
// (0 left-to-right, 1 right-to-left), taken from its first strong character.
struct ParagraphLevels {
  std::vector<uint8_t> levels;
  std::vector<uint32_t> types;  // the characters' bidirectional types, for reordering lines
  uint8_t base = 0;
};
ParagraphLevels paragraph_levels(std::span<const char32_t> text);

// Whether a paragraph reads from right to left: its first strong character is a right-to-left
// one (a paragraph without any reads from left to right).
bool paragraph_rtl(std::span<const char32_t> text);

// The order in which the characters [start, start + length) of a wrapped line of the paragraph
// stand from left to right: indices into the paragraph. White space at the line's end goes to
// the paragraph's side first, then runs are reversed by level.
std::vector<uint32_t> line_visual_order(const ParagraphLevels& paragraph, size_t start, size_t length);

// One shaped glyph: its cluster (the index of the paragraph's first character that it stands
// for) and in font units its advance and its offset from the pen (y up).
struct ShapedGlyph {
  uint32_t cluster = 0;
  uint16_t glyph = 0;
  int32_t advance = 0;
  int32_t x_offset = 0;
  int32_t y_offset = 0;
};

// Shapes the characters [start, start + length) of `text` in the face of `face_key`
// (media/system_faces.h), right-to-left or not; the characters around the run are its context
// (an Arabic letter joins across the run's edge). Appends the glyphs from left to right.
void shape_run(uint8_t face_key, std::span<const char32_t> text, size_t start, size_t length, bool rtl,
               std::vector<ShapedGlyph>& out);

// The script code (ISO 15924 tag) HarfBuzz gives a character; Common and Inherited characters
// have the tags "Zyyy" and "Zinh".
uint32_t script_of(char32_t ch);
bool script_is_common(uint32_t script);

}  // namespace tavrin
