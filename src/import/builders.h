// The shared builders of imported records: a line of ink and a text (a text box sized by the
// program's own layout), so that every reader's strokes and texts come out alike. Inputs are in
// page units; the ids come from the caller's counter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/vocabulary.h"
#include "model/page_records.h"
#include "model/text_layout.h"

namespace tavrin {

// Ink from paired points and pressures (the shorter list decides); non-finite points dropped,
// pressures clamped to 0..1 (0.5 when not finite), times 5 ms apart; a highlighter's opaque
// colour becomes 35 % alpha, a pen's alpha 1. A width that is not finite and positive is 5.
StrokeData build_import_stroke(uint64_t id, Rgba color, bool highlighter, std::span<const Vec2> points, float width,
                               std::span<const float> pressures);

// A closed outline filled in `fill`: a polygon shape through the points (at least three) with
// a solid fill, drawn with the constant `width` in `color` (alpha as for ink) over its fill.
// With fewer than three usable points it stays a line that keeps its fill colour, as there is
// no area to draw the fill in.
StrokeData build_import_filled_stroke(uint64_t id, Rgba color, bool highlighter, std::span<const Vec2> points,
                                      float width, Rgba fill);

// Per-point widths (page units) as one base width and pressures: base = max(widest finite
// width, 0.01) / 1.5, so the widest point gets pressure 1 and one under a third of it 0; a
// pressure that is not finite becomes 0.5.
struct WidthPressures {
  float width = 0.0f;
  std::vector<float> pressures;
};
WidthPressures pressures_from_widths(std::span<const float> widths);

// A typeset text box at (x, y) with axes (a0, a1) along its width and (a2, a3) along its
// height. Without `fixed_width` the wrap width is the unwrapped text's widest line (a display
// formula as wide as itself, not centred) plus the font size. The record is always one the
// canvas can draw (text_box_drawable): a font size that is not a positive number is 12 points,
// any is held to kMinImportFontSize .. kMaxImportFontSize, a wrap width that is not finite
// leaves the width free, axes that are not finite are upright, a place that is not finite is
// 0; a text whose box would still reach beyond the drawing bounds is set smaller until it fits.
StrokeData build_import_text_stroke(const TextLayouter& layouter, uint64_t id, std::string text, FontFamily font,
                                    std::array<float, 4> axes, float font_size, float x, float y, float wrap_width,
                                    bool fixed_width, Rgba color);

inline constexpr float kDefaultImportFontSize = 12.0f * 3.5277777f;  // 12 points
inline constexpr float kMinImportFontSize = 1.0f;
inline constexpr float kMaxImportFontSize = 20000.0f;  // the tallest page

// A picture record: white, the four corners (pressure 1, time 0), width 0, the asset as image.
StrokeData picture_stroke(uint64_t id, std::string asset, std::array<Vec2, 4> corners);

}  // namespace tavrin
