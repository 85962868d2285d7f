// Paper and its pattern as the canvas draws them, and the one rule that lifts dark ink on dark
// paper. The shaders compute the same on the GPU; these are the processor-side twins.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/page_records.h"
#include "render/render_vertices.h"

namespace tavrin {

// The sRGB transfer function of one linear component.
float linear_to_srgb(float c);

// Mirrors the HSL lightness of a dark colour (L → 1 − L), keeping hue and saturation; colours
// with L ≥ 0.5 stay. Components are clamped to 0..1 first; alpha passes unchanged.
Rgba adapt_ink_color(const Rgba& color);

// Six vertices of two triangles covering a w × h page: top-left, top-right, bottom-left,
// bottom-left, top-right, bottom-right.
std::array<Vertex, 6> paper_quad(float width, float height, const Rgba& color);

// The pattern quad of a page: kind 1 grid (spacing 50), 2 lines (spacing 75, margins 150),
// 3 dots (spacing 50), line width 1.5 and dot size 4; no vertices for any other kind.
std::vector<PatternVertex> pattern_instances(uint8_t kind, float width, float height, const Rgba& color);

}  // namespace tavrin
