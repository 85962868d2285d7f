// Douglas-Peucker thinning of stroke points with a tolerance of 0.75 page units.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/points.h"

namespace tavrin {

// The points that carry the stroke's shape: the first and the last always, and every point
// that lies more than 0.75 units from the chord of its span. Kept points keep all their fields
// and their order; lists of at most two points come back unchanged.
std::vector<StrokePoint> simplify_stroke_points(std::span<const StrokePoint> points);

// Marks in `keep` the points strictly between `first` and `last` that the thinning keeps
// (the ends are the caller's). Works with an explicit stack, so a long stroke cannot exhaust
// the call stack; indices outside `points` or `keep` are ignored.
void simplify_stroke_span(std::span<const StrokePoint> points, std::size_t first, std::size_t last,
                          std::vector<bool>& keep);

}  // namespace tavrin
