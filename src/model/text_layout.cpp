#include "model/text_layout.h"

#include <cmath>

namespace tavrin {

Vec2 text_box_extent(const TextBox& box, const TextLayoutMetrics& layout) {
  float w = std::fmax(box.size, box.wrap_width);
  for (const TextLineMetrics& line : layout.lines) w = std::fmax(w, line.width);
  const float h = layout.lines.empty() ? layout.line_height : layout.lines.back().top + layout.lines.back().height;
  return Vec2{w, h};
}

}  // namespace tavrin
