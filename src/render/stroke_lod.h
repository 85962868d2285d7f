// Coarser copies of the stroke strips for drawing at low zoom. A stroke's strip carries two
// vertices per spline sample, 16 samples per span: at an ordinary zoom that is about eight
// vertices per pixel of stroke length, and a software rasteriser pays for every one of them.
// A coarse level drops whole vertex pairs of the strip where the strip's two sides stay within
// a tolerance of what the kept pairs outline, so the picture differs from the exact strip by
// less than a fraction of a device pixel at the zoom that level is drawn at. The stored strip,
// hit tests and the PDF export keep using the exact vertices; the levels are drawing data only.
//
// Dropping pairs keeps every kept vertex at its parity in the strip, so the two sides stay on
// even and odd positions (the edge smoothing of the ink shader relies on that), and the
// degenerate joins between chained pieces are kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/points.h"
#include "render/page_render_data.h"

namespace tavrin {

// Coarse levels kept beside the exact strip; level 0 is the exact strip.
inline constexpr uint32_t kStrokeLodLevels = 5;

// The largest distance, in device pixels, between the outline a level draws and the exact one.
inline constexpr float kLodPixelError = 0.25f;

// The tolerance (page units) of coarse level 1 .. kStrokeLodLevels: 0.1, 0.3, 1, 3 and 10 units,
// so that a level serves from a tenth of the fit zoom to about ten times it. Zero for level 0.
float lod_tolerance(uint32_t level);

// The coarsest level whose tolerance is at most kLodPixelError at `pixels_per_unit` (the
// screen scale); 0 when none is, or the scale is not a positive number.
uint32_t lod_level_for_scale(float pixels_per_unit);

// Appends to `out` the strip with vertex pairs dropped where both sides of the strip stay within
// `tolerance` (page units) of the kept outline: the first and last pair, pairs whose colour
// differs from the pair kept before them, and the pairs around a repeated vertex (the joins of
// chained pieces) are always kept; an odd last vertex too. A strip of fewer than six vertices,
// or a tolerance of zero, is appended as it is.
void simplify_strip(std::span<const Vertex> strip, float tolerance, std::vector<Vertex>& out);

// One coarse level of a run of strokes: their strips, simplified, one after another, and each
// stroke's range in that list (in the order of the exact ranges).
struct LodStrips {
  std::vector<Vertex> vertices;
  std::vector<VertexRange> ranges;
};

// Appends the simplified strip of one stroke to `level` and its range.
void add_lod_stroke(LodStrips& level, std::span<const Vertex> strip, float tolerance);

// Appends one stroke to the coarse levels from `first` (1 .. kStrokeLodLevels) on: level 1
// from the exact strip, each further level from the one before with the difference of their
// tolerances. Every level then stays within its own tolerance of the exact strip, and only the
// first pass reads all the exact vertices. The levels before `first` are made on the way but
// not appended: a level comes out the same whichever levels a buffer keeps.
void add_lod_levels(std::array<LodStrips, kStrokeLodLevels>& levels, std::span<const Vertex> strip,
                    uint32_t first = 1);

}  // namespace tavrin
