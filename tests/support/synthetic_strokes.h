// Synthetic pen strokes for tests and benchmarks: points along paths, circles, ellipses and
// polygons, with deterministic jitter, pressure and times, so that a test states the figure it
// draws instead of a list of coordinates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "model/page_records.h"

namespace tavrin::synth {

// Deterministic jitter: each coordinate moves by a uniform amount in [−amplitude, amplitude]
// drawn from a generator seeded with `seed`. Amplitude 0 draws the exact figure.
struct Noise {
  uint64_t seed = 1;
  float amplitude = 0.0f;
};

// A small deterministic generator (SplitMix64), the same sequence on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [−1, 1).
  float symmetric();

 private:
  uint64_t state_;
};

// The point at `deg` degrees on the circle of radius r about c (page y grows downwards, so
// positive angles turn clockwise on screen).
Vec2 polar(Vec2 c, float r, float deg);

// Points every `spacing` units along the polyline through `path`, every vertex of the path
// included, jittered by `noise`. Times run 8 ms apart; pressure rises and falls smoothly.
std::vector<StrokePoint> along_path(std::span<const Vec2> path, float spacing, Noise noise = {});

// The closed polyline through `corners`, back to the first corner.
std::vector<StrokePoint> closed_path(std::span<const Vec2> corners, float spacing, Noise noise = {});

// `count` + 1 points on an ellipse with half axes rx, ry turned by `rotation_deg`, from
// `start_deg` over `sweep_deg`, evenly spaced in angle (a full sweep ends on its start).
std::vector<StrokePoint> ellipse_arc(Vec2 center, float rx, float ry, float rotation_deg, float start_deg,
                                     float sweep_deg, int count, Noise noise = {});

// A full circle drawn as `count` + 1 points, ending where it began.
std::vector<StrokePoint> circle(Vec2 center, float radius, int count, Noise noise = {});

// The corners of a regular k-gon of radius r about c, the first at `start_deg`.
std::vector<Vec2> regular_corners(Vec2 center, float radius, int k, float start_deg);

// The closed polyline through `corners` with every corner rounded: each edge is left `cut` units
// before the corner and a quadratic curve through the corner's position as control point leads
// to the next edge. A cut of half the edge length leaves no straight stretch at all.
std::vector<StrokePoint> rounded_closed_path(std::span<const Vec2> corners, float cut, float spacing,
                                             Noise noise = {});

// A random walk of `count` points with steps of about `step` units that keeps turning: ink that
// is no figure.
std::vector<StrokePoint> scribble(Vec2 start, int count, float step, uint64_t seed);

// Stroke points from exact positions (time and pressure filled in, no jitter).
std::vector<StrokePoint> from_positions(std::span<const Vec2> positions);

// The x and y of stroke points.
std::vector<Vec2> positions(std::span<const StrokePoint> points);

}  // namespace tavrin::synth
