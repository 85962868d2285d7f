/*
 * Computes colours and page quads as plain values, without touching the GPU; the pattern quad is
 * built from the paper quad, so both cover the same area.
 */
#include "render/background.h"

#include <cmath>

#include "base/floats.h"

namespace tavrin {

float linear_to_srgb(float c) {
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Rgba adapt_ink_color(const Rgba& color) {
  const float r = clamp_f(color[0], 0.0f, 1.0f);
  const float g = clamp_f(color[1], 0.0f, 1.0f);
  const float b = clamp_f(color[2], 0.0f, 1.0f);
  const float hi = std::fmax(r, std::fmax(g, b));
  const float lo = std::fmin(r, std::fmin(g, b));
  // With L = (hi + lo) / 2 this is 1 - 2L, zero from L = 0.5 on. Adding it to all three keeps
  // their differences: (0.2, 0.1, 0) gets 0.8 and becomes (1, 0.9, 0.8), so L goes from 0.1 to
  // 0.9.
  const float lift = std::fmax(1.0f - hi - lo, 0.0f);
  return {std::fmin(r + lift, 1.0f), std::fmin(g + lift, 1.0f), std::fmin(b + lift, 1.0f), color[3]};
}

std::array<Vertex, 6> paper_quad(float width, float height, const Rgba& color) {
  const auto at = [&color](float x, float y) { return Vertex{{x, y}, color}; };
  return {at(0, 0), at(width, 0), at(0, height), at(0, height), at(width, 0), at(width, height)};
}

std::vector<PatternVertex> pattern_instances(uint8_t kind, float width, float height, const Rgba& color) {
  if (kind < 1 || kind > 3) return {};
  const float spacing = kind == 2 ? 75.0f : 50.0f;
  const std::array<float, 4> params{static_cast<float>(kind), spacing, 1.5f, 4.0f};
  const std::array<float, 4> bounds{width, height, 150.0f, 0.0f};
  std::vector<PatternVertex> out;
  for (const Vertex& v : paper_quad(width, height, color)) {
    // Kind, spacing and page size are repeated on each of the six vertices.
    out.push_back(PatternVertex{v.pos, v.color, params, bounds});
  }
  return out;
}

}  // namespace tavrin
