/*
 * Turns a text box into an RGBA image in three steps: the layout's extent fixes the texture size
 * and the scale that really applies, glyphs and rules are added into one float coverage buffer at
 * that scale, and coverage becomes alpha in the text colour. The scale must come from
 * text_texture_size, since it may be smaller than the one asked for. Overlapping shapes add up in
 * the buffer and stop at full coverage.
 */
#include "render/text_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "media/system_faces.h"

namespace tavrin {
namespace {

// Rounds up so that a partly used last pixel is kept: 10.2 gives 11, and 0.3 gives 1.
uint32_t pixels_for(float v) {
  const auto n = saturating_cast<uint32_t>(std::ceil(v));
  return std::max<uint32_t>(n, 1);
}

uint8_t channel(float c) {
  if (c > 1.0f) return 255;
  return saturating_cast<uint8_t>(std::clamp(round_half_away(fmax_nan(c, 0.0f) * 255.0f), 0.0f, 255.0f));
}

// Rasterised glyphs of one texture: prose repeats the same few glyphs at the same size, so each
// is rasterised once per quarter-pixel offset.
constexpr float kSubpixelSteps = 4.0f;
// Everything the rasterised bitmap depends on: face, glyph, both scales and the quarter-pixel
// steps. The whole-pixel position is left out, so that one bitmap serves every place with the same
// fraction.
struct GlyphKey {
  uint8_t family;
  uint16_t glyph;
  float sx, sy;
  uint8_t fx, fy;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  // Hashes the bit patterns of the scales. Zero and minus zero compare equal but differ in bits;
  // add_glyph avoids that case by making keys from positive scales only.
  size_t operator()(const GlyphKey& k) const {
    uint32_t sx = 0, sy = 0;
    std::memcpy(&sx, &k.sx, 4);
    std::memcpy(&sy, &k.sy, 4);
    return (size_t{k.family} << 56) ^ (size_t{k.glyph} << 40) ^ (size_t{sx} * 31) ^ (size_t{sy} << 7) ^
           (size_t{k.fx} << 4) ^ k.fy;
  }
};
using GlyphCache = std::unordered_map<GlyphKey, ParsedFace::Bitmap, GlyphKeyHash>;

// Splits the glyph's origin into a whole pixel and a fraction, fetches or makes the bitmap for
// that fraction, and adds it to the buffer pixel by pixel, clipped at the edges.
void add_glyph(std::vector<float>& cov, uint32_t w, uint32_t h, const PlacedGlyph& g, float baseline, float k,
               GlyphCache& cache) {
  const ParsedFace& face = face_of_key(g.family);
  const float sx = g.size * k / static_cast<float>(face.units_per_em);
  const float sy = sx * g.y_scale;
  const float px = k * g.x;
  const float py = k * (baseline + g.y);
  // Rounding down, not towards zero, keeps the fraction positive left of the origin: -0.3 becomes
  // pixel -1 and fraction 0.7, which is step 2 of 4.
  const float ix = std::floor(px), iy = std::floor(py);
  // The negated comparisons also turn away NaN scales.
  if (!std::isfinite(ix) || !std::isfinite(iy) || !(sx > 0.0f) || !(sy > 0.0f)) return;
  // A glyph whose em is far larger than the texture, or which starts far outside it, covers
  // nothing that can be kept: it is not rasterised at all.
  const float em_x = sx * static_cast<float>(face.units_per_em), em_y = sy * static_cast<float>(face.units_per_em);
  if (!(em_x <= kMaxGlyphPixels) || !(em_y <= kMaxGlyphPixels)) return;
  // Besides saving work, these bounds keep ix and iy in a range where the casts to int64_t below
  // are defined.
  if (ix < -4.0f * em_x - kMaxGlyphPixels || ix > static_cast<float>(w) + 4.0f * em_x ||
      iy < -4.0f * em_y - kMaxGlyphPixels || iy > static_cast<float>(h) + 4.0f * em_y) {
    return;
  }
  // The minimum matters for tiny negative positions: for -1e-9 the float fraction comes out as
  // 1.0, which would be step 4; it is held at 3.
  const auto qx = static_cast<uint8_t>(std::min(std::floor((px - ix) * kSubpixelSteps), kSubpixelSteps - 1));
  const auto qy = static_cast<uint8_t>(std::min(std::floor((py - iy) * kSubpixelSteps), kSubpixelSteps - 1));
  const GlyphKey key{g.family, g.glyph, sx, sy, qx, qy};
  auto it = cache.find(key);
  if (it == cache.end()) {
    it = cache.emplace(key, face.rasterise(g.glyph, sx, sy, qx / kSubpixelSteps, qy / kSubpixelSteps)).first;
  }
  const ParsedFace::Bitmap& bm = it->second;
  const int64_t left = static_cast<int64_t>(ix) + bm.left;
  const int64_t top = static_cast<int64_t>(iy) + bm.top;
  for (int row = 0; row < bm.height; ++row) {
    const int64_t y = top + row;
    // Clipping each row and column on its own lets a glyph that crosses the edge keep its visible
    // part.
    if (y < 0 || y >= h) continue;
    for (int col = 0; col < bm.width; ++col) {
      const int64_t x = left + col;
      if (x < 0 || x >= w) continue;
      const uint8_t c = bm.coverage[static_cast<size_t>(row) * bm.width + col];
      if (c == 0) continue;
      float& dst = cov[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
      dst = std::min(dst + c / 255.0f, 1.0f);
    }
  }
}

}  // namespace

TextTextureSize text_texture_size(float w, float h, float k) {
  // An extent that is not a positive number has nothing to hold: one pixel.
  if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return TextTextureSize{1, 1, kMinTextScale};
  // Never below a thousandth of a pixel per unit, unless the limits ask for less: they hold
  // whatever the extent.
  // The area in double: a float product of two huge extents overflows, their quotient underflows.
  const float area_limit = static_cast<float>(std::sqrt(double{kMaxTextTexturePixels} / (double{w} * double{h})));
  // For a box of 8192 × 1024 the side limits are 0.5 and 4 and the area limit about 1.41, so the
  // scale is at most 0.5 and the texture 4096 × 512.
  const float limit = std::fmin(std::fmin(kMaxTextTextureSide / w, kMaxTextTextureSide / h), area_limit);
  // The limit is applied last, so it wins over the minimum scale. A NaN scale becomes the minimum,
  // since fmax returns its other operand.
  k = std::fmin(std::fmax(k, kMinTextScale), limit);
  if (!(k > 0.0f)) return TextTextureSize{1, 1, kMinTextScale};
  return TextTextureSize{pixels_for(w * k), pixels_for(h * k), k};
}

// Relies on the last line being the lowest. A layout without lines still gets the height of one
// line.
Vec2 text_layout_extent(const TextLayout& layout, float size, float wrap_width) {
  float w = fmax_nan(fmax_nan(size, wrap_width), widest_line(layout));
  w = fmax_nan(w, 0.0f);
  const float h = layout.lines.empty() ? layout.line_height : layout.lines.back().y + layout.lines.back().height;
  return Vec2{w, h};
}

void add_rule_coverage(std::vector<float>& cov, uint32_t w, uint32_t h, float x0, float x1, float y0, float y1) {
  // Widened about its middle: a rule from 10.4 to 10.6 becomes 10.2 to 10.8.
  if (y1 - y0 < 0.6f) {
    const float m = (y0 + y1) / 2;
    y0 = m - 0.3f;
    y1 = m + 0.3f;
  }
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
  const int64_t r0 = std::max<int64_t>(static_cast<int64_t>(std::floor(y0)), 0);
  const int64_t r1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(y1)), int64_t{h} - 1);
  const int64_t c0 = std::max<int64_t>(static_cast<int64_t>(std::floor(x0)), 0);
  const int64_t c1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(x1)), int64_t{w} - 1);
  for (int64_t r = r0; r <= r1; ++r) {
    // The share of this pixel row that the rule covers: from 10.2 to 11.5, row 10 gets 0.8 and row
    // 11 gets 0.5. Row 12, included by rounding up, gets 0 and is skipped.
    const float cy = std::clamp(std::fmin(r + 1.0f, y1) - std::fmax(static_cast<float>(r), y0), 0.0f, 1.0f);
    if (cy <= 0.0f) continue;
    for (int64_t c = c0; c <= c1; ++c) {
      // The same for the column; a corner pixel gets the product, so 0.5 across and 0.8 down add
      // 0.4.
      const float cx = std::clamp(std::fmin(c + 1.0f, x1) - std::fmax(static_cast<float>(c), x0), 0.0f, 1.0f);
      float& dst = cov[static_cast<size_t>(r) * w + static_cast<size_t>(c)];
      dst = std::min(dst + cx * cy, 1.0f);
    }
  }
}

std::vector<float> text_coverage(const TextLayout& layout, float k, uint32_t w, uint32_t h) {
  std::vector<float> cov(static_cast<size_t>(w) * h, 0.0f);
  // Lives for this call only, where k is fixed; glyphs are shared between all lines of the layout.
  GlyphCache cache;
  for (const LayoutLine& line : layout.lines) {
    for (const PlacedGlyph& g : line.glyphs) add_glyph(cov, w, h, g, line.baseline, k, cache);
    for (const RuleRect& r : line.rules) {
      const float y0 = k * (line.baseline + r.y);
      add_rule_coverage(cov, w, h, k * r.x, k * (r.x + r.width), y0, y0 + k * r.height);
    }
  }
  return cov;
}

std::array<uint8_t, 4> text_pixel(float coverage, const Rgba& c) {
  const float a = std::clamp(fmax_nan(c[3], 0.0f), 0.0f, 1.0f);
  // The exponent below 1 strengthens thin edges: coverage 0.25 becomes about 0.47, which is alpha
  // 119 for an opaque colour.
  const float alpha = round_half_away(std::pow(std::clamp(coverage, 0.0f, 1.0f), 0.55f) * a * 255.0f);
  return {channel(c[0]), channel(c[1]), channel(c[2]), saturating_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f))};
}

MipLevel render_text_texture(const TextTextureRequest& request, float bucket) {
  if (request.placeholder) {
    return MipLevel{std::vector<uint8_t>(kTextPlaceholderPixel.begin(), kTextPlaceholderPixel.end()), 1, 1};
  }
  const TextBox box{request.content, request.size, request.font, request.wrap_width};
  const TextLayout layout = layout_text_box(box, request.font == FontFamily::Sans);
  const Vec2 extent = text_layout_extent(layout, request.size, request.wrap_width);
  // From here on size.k replaces the requested scale, so that the glyphs fit a texture that was
  // held to the limits.
  const TextTextureSize size = text_texture_size(extent.x, extent.y, request.scale * bucket);
  const std::vector<float> cov = text_coverage(layout, size.k, size.width, size.height);
  MipLevel out;
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(cov.size() * 4);
  // The power is taken from a table of coverages in steps of 1/65535 (less than a third of an
  // alpha step off anywhere); empty and full pixels need none.
  static const std::vector<float> thickened = [] {
    // Entry 65535 stands for full coverage, hence 65536 entries. The table is built on the first
    // call and shared by later ones.
    std::vector<float> t(65536);
    for (size_t i = 0; i < t.size(); ++i) t[i] = std::pow(static_cast<float>(i) / 65535.0f, 0.55f);
    return t;
  }();
  const std::array<uint8_t, 4> empty = text_pixel(0.0f, request.colour);
  const std::array<uint8_t, 4> full = text_pixel(1.0f, request.colour);
  // Must clamp the colour's alpha just as text_pixel does, or partly covered pixels would not
  // match the full ones.
  const float a255 = std::clamp(fmax_nan(request.colour[3], 0.0f), 0.0f, 1.0f) * 255.0f;
  uint8_t* px = out.pixels.data();
  for (const float c : cov) {
    // A partly covered pixel takes its colour from the empty one, which differs from the full one
    // only in alpha; that alpha is replaced below.
    const std::array<uint8_t, 4>& p = c >= 1.0f ? full : empty;
    px[0] = p[0];
    px[1] = p[1];
    px[2] = p[2];
    px[3] = p[3];
    if (c > 0.0f && c < 1.0f) {
      // Rounds to the nearest entry: 0.25 gives 16384.25 and so entry 16384. Coverage below 1
      // keeps the index at 65535 or less.
      const float a = thickened[static_cast<size_t>(c * 65535.0f + 0.5f)] * a255;
      px[3] = static_cast<uint8_t>(std::min(a + 0.5f, 255.0f));
    }
    px += 4;
  }
  return out;
}

}  // namespace tavrin
