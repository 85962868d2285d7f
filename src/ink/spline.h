// Smooth outlines through pen points: centripetal Catmull-Rom curves offset on both sides by a
// half width that follows the pressure, with round caps and round joins at sharp corners.
//
// An outline strip is a list of positions read as a triangle strip; the callers give every
// position the stroke's colour (strip_to_vertices) to get render vertices. All functions here
// are pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "geometry/vocabulary.h"
#include "ink/pen_filter.h"

namespace tavrin {

// How an outline is sampled and how wide it draws (page units).
struct OutlineParams {
  uint64_t samples_per_span = 16;  // 0 counts as 1
  float min_half_width = 0.0f;     // at no pressure
  float max_half_width = 0.0f;     // at full pressure
  friend bool operator==(const OutlineParams&, const OutlineParams&) = default;
};

// The parameters for a line of width `width`: half width w/4 at no pressure and 3w/4 at full
// pressure (for w ≥ 0.6), 16 samples per span.
OutlineParams outline_params(float width);

// One evaluated point of a curve with its offset points.
struct SplineSample {
  Vec2 position;
  Vec2 tangent;  // unit vector along the curve
  Vec2 normal;   // (−tangent.y, tangent.x)
  Vec2 left;     // position + normal × half_width
  Vec2 right;    // position − normal × half_width
  float pressure = 0.0f;    // 0 … 1
  float half_width = 0.0f;  // min + (max − min) × pressure
};

// A list of positions read as a triangle strip.
using OutlineStrip = std::vector<Vec2>;

// Indices (ascending) of the points where the stroke turns by more than 65 degrees between two
// segments of at least 6 units each.
std::vector<std::size_t> find_corners(std::span<const StrokePoint> points);

// The curve sample between p1 (t = 0) and p2 (t = 1) of the centripetal Catmull-Rom spline
// through p0 … p3; the pressure is interpolated like the position.
SplineSample catmull_rom_segment(PressurePoint p0, PressurePoint p1, PressurePoint p2, PressurePoint p3,
                                 float t, float min_half_width, float max_half_width);

// For each sample in order, its left point then its right point.
OutlineStrip sample_strip(std::span<const SplineSample> samples);

// A capless outline through the points (for strokes still being filtered); one point gives a
// disc of 42 positions, none an empty strip.
OutlineStrip spline_segments(std::span<const PressurePoint> points, const OutlineParams& params);

// The outline of a finished stroke: split into spans at the given corner indices, round caps
// at both ends and a round join at each corner. One point gives a disc of 42 positions.
OutlineStrip spline_fit(std::span<const StrokePoint> points, std::span<const std::size_t> corners,
                        const OutlineParams& params);

// A stroke point as a pressure point: time dropped, pressure clamped to 0 … 1.
PressurePoint to_pressure_point(const StrokePoint& p);

}  // namespace tavrin
