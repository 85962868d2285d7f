// Colours of the interface. The interface's own colours are 8-bit RGBA with the colour already
// multiplied by alpha (as written in the design tables); ink and text colours are four floats
// 0..1, not premultiplied. The toolkit paints straight alpha: `straight_from_premultiplied` is
// the one conversion, applied where a colour goes to the painter.
#pragma once

#include <array>
#include <cstdint>

#include "model/page_records.h"
#include "settings/ui_settings.h"

namespace tavrin {

struct Rgba8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Opaque.
constexpr Rgba8 rgb8(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
// Premultiplied, as the tables write it.
constexpr Rgba8 premul8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
// The colour (r, g, b) at alpha a, premultiplied: each channel × a / 255, to the nearest integer.
Rgba8 premultiplied_at(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Each channel scaled by f (0..1) with alpha: fading a premultiplied colour.
Rgba8 scaled(Rgba8 premul, float f);

// The straight-alpha form of a premultiplied colour; transparent black for alpha 0.
Rgba8 straight_from_premultiplied(Rgba8 premul);

// A stored colour as the interface shows it: channels clamped to 0..1 and scaled by 255, alpha
// raised to at least 180 and the channels premultiplied by it; an alpha of 1 (or more) stays
// opaque.
Rgba8 color_with_min_alpha(const Rgba& colour);
// A stored colour made opaque: channels clamped to 0..1, × 255, rounded half away.
Rgba8 opaque_bytes(const Rgba& colour);

// The linear colour through the standard sRGB encoding, opaque.
Rgba8 srgb_from_linear(float r, float g, float b);

// Paper colours of the popover's preview (linear RGB), by paper colour 0..4.
std::array<float, 3> paper_preview_linear(uint8_t paper);
// The line colour of a pattern preview (linear RGB) for paper colour and pattern colour.
std::array<float, 3> pattern_line_linear(uint8_t paper, uint8_t pattern);

}  // namespace tavrin

namespace tavrin {
// A stored colour as swatches and width tiles show it, premultiplied: channels clamped to at
// least 0, × 255, truncated and limited to 255; alpha raised to at least 180 unless opaque.
Rgba8 swatch_display_colour(const Rgba& colour);
}  // namespace tavrin
