// The handwriting the canvas benchmarks write: loops left to right at 200 Hz, about 1.5 page
// units between samples, with a pressure that swells and fades.
#pragma once

#include <cmath>

#include "geometry/points.h"

namespace tavrin {

// Sample `i` of a line written from (x0, y0).
inline StrokePoint pen_sample(int i, float x0, float y0) {
  const float s = static_cast<float>(i) * 0.02f;
  const float x = 12.0f * s + 25.0f * std::sin(s * 3.0f);
  const float y = 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f);
  const float p = 0.6f + 0.3f * std::sin(s * 1.3f);
  return StrokePoint{x0 + x, y0 + y, 0.005 * i, p};
}

}  // namespace tavrin
