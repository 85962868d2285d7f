// The content operations of an exported page, layer by layer: the paper pattern, the ink (filled
// outlines of the render strips, shapes as their exact figures), the text boxes as glyph runs in
// the embedded faces, and the placing of pictures. Each routine appends encoded operations to a
// string, one operation per line: every operand as a PDF object followed by one space, then the
// operator. Points come in page units (0.1 mm, y down) and go out in PDF points (y up from the
// bottom of an A4-high page); a layer of a page of another height is shifted as a whole.
// Pure functions over the strokes; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/vocabulary.h"
#include "model/page.h"

namespace tavrin {

struct PathPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// A page point in PDF points: x / 2100 × 210 × 72 / 25.4 and (1 − y / 2970) × 297 × 72 / 25.4.
PathPoint page_to_pdf(float x, float y);

// One page unit in points, and the shift of a layer on a page `height` units high (0 on A4).
inline constexpr float kPointsPerPageUnit = 0.28346458f;
float layer_shift(float height);

// The shortest decimal that reads back to the same float, without exponent; whole numbers
// without a point; NaN and infinities as 0.
void append_real(std::string& out, float v);

// A path coordinate to a hundredth of a point (3.5 µm on paper, finer than any printer), so
// the ink's many points stay short: trailing zeros and the point dropped.
void append_coordinate(std::string& out, float v);

// "x y m", then "x y l" for each further point, then "S". Nothing for no points.
void stroke_path(std::string& out, std::span<const PathPoint> points);
// Every non-empty contour as its own subpath, then "s" (outline) or "f" (filled); nothing at
// all when no contour has a point.
void fill_path(std::string& out, std::span<const std::vector<PathPoint>> contours, bool outline);

// Ramer–Douglas–Peucker on a closed contour with a tolerance of 0.1 units.
std::vector<Vec2> simplify_closed_polyline(std::span<const Vec2> points);
// TAVRIN_EXACT_OUTLINES set to anything but "0": outlines keep every vertex. Read once.
bool exact_outlines_enabled();

// The opacity of a colour in whole percent (alpha clamped to 0..1, halves away from zero; NaN
// gives 0). Below 100 a stroke is drawn under the graphics state "TavrinAlpha{pct}".
uint32_t alpha_percent(float alpha);

// The pattern colours of the five pattern colour settings ("light", "medium", "strong",
// "blue", "green"), as the exports draw them.
Rgba export_pattern_colour(uint8_t pattern);

// The paper pattern of the page's own background, in page points from the bottom-left corner.
void draw_page_background(std::string& out, const Page& page, const Rgba& pattern);

// Every stroke that is neither a picture nor a text box, in list order; a filled shape's fill
// (solid, hatched or cross-hatched) under its outline.
void draw_page_ink(std::string& out, std::span<const Stroke> strokes);

// The fonts a document's text uses: face key (0 Sans, 1 Mono, 2 and up a system face) → font
// number in order of first use, and the glyph ids drawn with each font. A built-in face is one
// font whose codes are its glyph ids. A system face is written as its used glyphs only, in fonts
// of at most 256 codes each: `glyph_of_code` holds such a font's glyphs in code order, and
// `code_of_glyph` finds font number and code of a system face's glyph.
struct TextFonts {
  std::array<int, 2> number_of_face{-1, -1};
  std::vector<uint8_t> face_of_number;
  std::vector<std::set<uint16_t>> used_glyphs;
  std::vector<std::vector<uint16_t>> glyph_of_code;  // empty for a built-in face's font
  std::map<std::pair<uint8_t, uint16_t>, std::pair<int, uint8_t>> code_of_glyph;
};
inline constexpr size_t kCodesPerSystemFont = 256;
// Whether font `number` is a built-in face's.
bool is_builtin_font(const TextFonts& fonts, size_t number);
// Registers the faces the page's text boxes need: each box's own face, then the face of each
// laid-out glyph.
void register_text_fonts(TextFonts& fonts, std::span<const Stroke> strokes);
// Every text box with four corners, as real text mapped onto its corners; rules as filled
// rectangles in the text colour.
void draw_page_text(std::string& out, std::span<const Stroke> strokes, TextFonts& fonts);

// "q", the matrix that maps the picture's unit square onto the corners (top-left, top-right,
// bottom-right, bottom-left in page units), "/X{n} Do", "Q".
void place_picture(std::string& out, const std::array<Vec2, 4>& corners, size_t n);

}  // namespace tavrin
