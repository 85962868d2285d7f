// Recognised shapes where they meet the page and the user: two crossing lines become an axis
// cross, and every figure has a display name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "model/document.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

// When `figure` is a line drawn across the current page's last stroke, itself a line (stored,
// or recognised from its points), one within 25 degrees of horizontal and the other of
// vertical, both at least 30 long and each crossed at least a fifth of its length from either
// end: that stroke's id and the axis cross that replaces both. Reads the document only.
std::optional<std::pair<uint64_t, RecognizedShape>> merge_crossing_lines(const Document& doc,
                                                                          const RecognizedShape& figure);

// The axis cross of a previous line and a new line that cross as merge_crossing_lines asks,
// or none.
std::optional<RecognizedShape> axis_cross_of(const LineShape& previous, const LineShape& next);

// The German name of a figure, before tr.
// The stroke of a recognised figure: the figure's lines in `color`, `width` page units wide,
// carrying the figure, finished, drawn by the shape tool.
Stroke stroke_from_shape(const RecognizedShape& shape, uint64_t id, const Rgba& color, float width);

std::string_view shape_label_german(const RecognizedShape& figure);
// The display name of a figure in the interface language.
std::string_view shape_label(const RecognizedShape& figure);

}  // namespace tavrin
