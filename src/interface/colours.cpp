/*
 * Converts colours between stored floats, premultiplied bytes, straight bytes and linear light,
 * and holds the preview tables for paper and pattern lines. Stored colours come out either forced
 * opaque or with a minimum alpha and premultiplied; linear ones pass through the sRGB curve. Most
 * float results end in `byte_of`, while two conversions truncate instead, so results may differ by
 * one step.
 */
#include "interface/colours.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"

namespace tavrin {
namespace {

// Clamping comes first, so a scaled value slightly above 255 cannot leave the byte range.
uint8_t byte_of(float v) { return saturating_cast<uint8_t>(round_half_away(clamp_f(v, 0.0f, 255.0f))); }

}  // namespace

Rgba8 premultiplied_at(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const float f = static_cast<float>(a) / 255.0f;
  return {byte_of(r * f), byte_of(g * f), byte_of(b * f), a};
}

Rgba8 scaled(Rgba8 c, float f) {
  f = clamp_f(f, 0.0f, 1.0f);
  return {byte_of(c.r * f), byte_of(c.g * f), byte_of(c.b * f), byte_of(c.a * f)};
}

Rgba8 straight_from_premultiplied(Rgba8 c) {
  // Alpha 0 would divide by zero below, and it carries no colour to recover.
  if (c.a == 0) return {0, 0, 0, 0};
  if (c.a == 255) return c;
  // Example: red 60 at alpha 120 gives k = 2.125 and 127.5, which rounds to 128. A channel larger
  // than its alpha would pass 255 and is clamped by `byte_of`.
  const float k = 255.0f / static_cast<float>(c.a);
  return {byte_of(c.r * k), byte_of(c.g * k), byte_of(c.b * k), c.a};
}

Rgba8 color_with_min_alpha(const Rgba& colour) {
  // Channels are cut to bytes, not rounded; NaN counts as 0.
  const auto byte_cut = [](float c) -> uint32_t {
    const float v = c * 255.0f;
    // Written as a negation because NaN fails every comparison; it must not reach the integer
    // cast, which is undefined for it.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
  };
  const uint32_t r = byte_cut(colour[0]), g = byte_cut(colour[1]), b = byte_cut(colour[2]), a = byte_cut(colour[3]);
  const auto u8 = [](uint32_t v) { return static_cast<uint8_t>(v); };
  if (a == 255) return {u8(r), u8(g), u8(b), 255};
  const uint32_t shown = std::max<uint32_t>(a, 180);
  // x * shown / 255, rounded, in integers.
  const auto times = [shown](uint32_t x) {
    // Adding the high byte replaces the division by 255. Example: x = 200 and shown = 180 give t =
    // 36128, plus 141 is 36269, and shifted by 8 is 141.
    const uint32_t t = x * shown + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
  };
  return {times(r), times(g), times(b), u8(shown)};
}

Rgba8 opaque_bytes(const Rgba& colour) {
  return {byte_of(clamp_f(colour[0], 0.0f, 1.0f) * 255.0f), byte_of(clamp_f(colour[1], 0.0f, 1.0f) * 255.0f),
          byte_of(clamp_f(colour[2], 0.0f, 1.0f) * 255.0f), 255};
}

Rgba8 srgb_from_linear(float r, float g, float b) {
  auto encode = [](float v) {
    v = clamp_f(v, 0.0f, 1.0f);
    // The curve is a straight line near black and a power function above it.
    const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return byte_of(s * 255.0f);
  };
  return {encode(r), encode(g), encode(b), 255};
}

std::array<float, 3> paper_preview_linear(uint8_t paper) {
  switch (paper) {
    case 1: return {0.965f, 0.913f, 0.791f};
    case 2: return {0.973f, 0.807f, 0.863f};
    case 3: return {0.024f, 0.024f, 0.027f};
    case 4: return {0.0f, 0.0f, 0.0f};
    default: return {1.0f, 1.0f, 1.0f};
  }
}

std::array<float, 3> pattern_line_linear(uint8_t paper, uint8_t pattern) {
  // The two dark papers take fixed line colours; only the default depends on which of them it is.
  if (paper == 3 || paper == 4) {
    switch (pattern) {
      case 1: return {0.16f, 0.16f, 0.17f};
      case 2: return {0.32f, 0.32f, 0.34f};
      case 3: return {0.06f, 0.14f, 0.42f};
      case 4: return {0.05f, 0.22f, 0.09f};
      default: return paper == 3 ? std::array<float, 3>{0.064f, 0.064f, 0.074f} : std::array<float, 3>{0.04f, 0.04f, 0.045f};
    }
  }
  std::array<float, 3> base{0.88f, 0.88f, 0.88f};
  if (paper == 1) base = {0.78f, 0.72f, 0.60f};
  if (paper == 2) base = {0.855f, 0.591f, 0.672f};
  switch (pattern) {
    // Patterns 1 and 2 darken the paper's own line colour, so 0.88 becomes about 0.546 or 0.246; 3
    // and 4 ignore the paper.
    case 1: return {base[0] * 0.62f, base[1] * 0.62f, base[2] * 0.62f};
    case 2: return {base[0] * 0.28f, base[1] * 0.28f, base[2] * 0.28f};
    case 3: return {0.35f, 0.55f, 0.95f};
    case 4: return {0.32f, 0.72f, 0.38f};
    default: return base;
  }
}

}  // namespace tavrin

namespace tavrin {

Rgba8 swatch_display_colour(const Rgba& colour) {
  // Cuts where `opaque_bytes` rounds: 0.5 gives 127 here and 128 there.
  auto trunc = [](float v) { return saturating_cast<uint8_t>(fmin_nan(fmax_nan(v, 0.0f) * 255.0f, 255.0f)); };
  const uint8_t r = trunc(colour[0]);
  const uint8_t g = trunc(colour[1]);
  const uint8_t b = trunc(colour[2]);
  const uint8_t a = trunc(colour[3]);
  if (a == 255) return {r, g, b, 255};
  return premultiplied_at(r, g, b, std::max<uint8_t>(a, 180));
}

}  // namespace tavrin
