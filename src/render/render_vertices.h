// The vertex records the canvas pipelines read, beside the ink `Vertex` (geometry/points.h).
// Little-endian f32, tightly packed: their byte layout is the pipelines' vertex layout.
#pragma once

#include <array>

#include "geometry/points.h"

namespace tavrin {

// One corner of a pattern quad (56 bytes). params = (kind, spacing, line width, dot size) with
// kind 1 grid, 2 lines, 3 dots; bounds = (page width, page height, top and bottom margin of the
// lines, 0). Sizes in page units.
struct PatternVertex {
  std::array<float, 2> position{};
  std::array<float, 4> color{};
  std::array<float, 4> params{};
  std::array<float, 4> bounds{};
  friend bool operator==(const PatternVertex&, const PatternVertex&) = default;
};
static_assert(sizeof(PatternVertex) == 56, "the pattern pipeline expects 56-byte vertices");

// One corner of a textured quad (16 bytes): page position and texture coordinate.
struct ImageVertex {
  std::array<float, 2> position{};
  std::array<float, 2> uv{};
  friend bool operator==(const ImageVertex&, const ImageVertex&) = default;
};
static_assert(sizeof(ImageVertex) == 16, "the picture pipeline expects 16-byte vertices");

}  // namespace tavrin
