// Caps on every count that the geometry derives from coordinates.
//
// Points along a segment, dash phases along a polyline and hatch lines are counted from
// lengths. A page file may hold a huge or infinite coordinate; without a cap such a count
// saturates to billions and building the stroke hangs or exhausts memory. All those counts go
// through the helpers here, so there is one place that bounds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/floats.h"

namespace tavrin {

// The most points one figure may place along its segments, and the most one segment may ask
// for. The endless page is 100000 units square: its diagonal sampled every 5 units needs 28285
// points, an outline around the whole page sampled every 10 units 40000. 65536 lies above what
// any real page reaches, yet keeps the worst stroke at a few megabytes.
inline constexpr std::size_t kMaxCoordinateCount = 65536;

// Dash and gap phases one dashed or dotted walk may pass through. A dotted outline around the
// whole endless page (dots of 1 unit, gaps of 12) needs about 61500.
inline constexpr std::size_t kMaxDashPhases = 65536;

// Hatch lines drawn at one angle of a hatched fill.
inline constexpr std::size_t kMaxHatchLinesPerAngle = 400;

// A count from a float: truncated toward zero with saturation (NaN and negatives give 0), then
// capped at `cap`. Callers round up first where they need a ceiling.
inline std::size_t bounded_count(float v, std::size_t cap = kMaxCoordinateCount) {
  const uint64_t n = saturating_cast<uint64_t>(v);
  return n < cap ? static_cast<std::size_t>(n) : cap;
}

// The cap for each of `parts` segments of one figure, so that all of them together stay within
// kMaxCoordinateCount. Real figures have few segments, each far below its share.
inline constexpr std::size_t per_segment_cap(std::size_t parts) {
  return parts == 0 ? kMaxCoordinateCount : kMaxCoordinateCount / parts;
}

}  // namespace tavrin
