// Text-box textures: the laid-out glyphs and rules of a text box rasterised on the processor
// into a coverage buffer at a resolution that follows the zoom bucket, then turned into an RGBA
// image in the text colour (only alpha varies). Never larger than 4096 pixels a side or 4096²
// pixels in all. The frame uploads the image like a decoded picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/floats.h"
#include "media/pdf_doc.h"
#include "render/page_render_data.h"
#include "text/text_layout.h"

namespace tavrin {

inline constexpr float kMaxTextTextureSide = 4096.0f;
inline constexpr float kMaxTextTexturePixels = 16777216.0f;
// The scale a texture is not made below unless its limits ask for less (pixels per unit).
inline constexpr float kMinTextScale = 0.001f;
// The largest em (pixels) a glyph is rasterised at: four times the texture's side.
inline constexpr float kMaxGlyphPixels = 4.0f * kMaxTextTextureSide;
// The one pixel of a text box that cannot be drawn: a light grey that lets the page show through.
inline constexpr std::array<uint8_t, 4> kTextPlaceholderPixel{150, 150, 150, 110};

struct TextTextureSize {
  uint32_t width = 1;
  uint32_t height = 1;
  float k = 1.0f;  // pixels per layout unit
};

// The texture of a W × H (layout units) box wanted at `k` pixels per unit, held to the limits
// (never more than kMaxTextTextureSide a side nor kMaxTextTexturePixels in all, whatever W, H and
// k are); a W or H that is not a positive number gives one pixel.
TextTextureSize text_texture_size(float w, float h, float k);

// The layout's extent: the widest of size, wrap width and lines; the bottom of the last line.
Vec2 text_layout_extent(const TextLayout& layout, float size, float wrap_width);

// Coverage (0..1, row by row) of the layout's glyphs and rules at k pixels per unit.
std::vector<float> text_coverage(const TextLayout& layout, float k, uint32_t width, uint32_t height);

// A rule rectangle in pixels added to the coverage; thinner than 0.6 px it is drawn 0.6 px thick.
void add_rule_coverage(std::vector<float>& coverage, uint32_t width, uint32_t height, float x0, float x1, float y0,
                       float y1);

// One pixel of the image for a coverage and the text colour.
std::array<uint8_t, 4> text_pixel(float coverage, const Rgba& colour);

// The whole texture of a request at a zoom bucket; a placeholder's is its one grey pixel.
MipLevel render_text_texture(const TextTextureRequest& request, float bucket);

}  // namespace tavrin
