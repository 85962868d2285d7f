// The stamps panel's decisions without the toolkit: the name a save request carries, and the
// small preview of a stamp: the stamp's
// strokes fitted into a cell and reduced to marks the painter draws in order. Ink strokes become
// thinned polylines (at most 127 points each, a single point a dot), text boxes one bar per laid
// out line; pictures are left out. Built anew every frame, no cache.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/vocabulary.h"
#include "interface/colours.h"
#include "interface/ui_state.h"
#include "model/stroke.h"
#include "model/text_layout.h"

namespace tavrin {

// The cell of one stamp (points) and the margin its content keeps from the cell's edge.
inline constexpr float kStampCellWidth = 90.0f;
inline constexpr float kStampCellHeight = 62.0f;
inline constexpr float kStampCellInset = 6.0f;

// One mark of the preview, in screen points: one point is a filled dot of radius width / 2,
// two or more an open polyline of that width.
struct PreviewMark {
  std::vector<Vec2> points;
  float width = 1.0f;
  Rgba8 colour;  // premultiplied
  friend bool operator==(const PreviewMark&, const PreviewMark&) = default;
};

// The paper behind the previews, by paper colour 0 … 4 (white, cream, pink, dark grey, black).
Rgba8 stamp_paper_colour(uint8_t paper_theme);

// An ink colour as the preview paints it, premultiplied bytes. With `lighten` (dark paper with
// the adaptation on) a dark colour is lifted by 1 − max − min on each channel, keeping its hue.
Rgba8 stamp_preview_colour(bool lighten, const Rgba& colour);

// The indices of an ink stroke's points the preview draws: the first, every k-th with
// k = max(n / 64, 1), and the last.
std::vector<size_t> preview_point_indices(size_t n);

// The marks of the stamp's strokes, in stroke order, fitted and centred into `cell` shrunk by
// kStampCellInset.
std::vector<PreviewMark> stamp_preview_marks(std::span<const Stroke> strokes, const UiRect& cell,
                                             uint8_t paper_theme, bool adapt_ink, const TextLayouter& text);

// A save request takes the name field's text (the field is empty afterwards): none when it is
// blank, else the text exactly as typed, spaces and all.
std::optional<std::string> take_stamp_name(std::string& field);

}  // namespace tavrin
