/*
 * Checks how a text box becomes RGBA pixels: first the texture's size and scale for an extent and
 * a zoom, then the coverage of rules and glyphs, then the colour of a pixel, and last the whole
 * rendering of a request. Coverage is one float per pixel, row by row, and adds up to at most 1.
 * Much of the input is huge, negative, infinite or not a number, because the limits on the texture
 * must hold for these too.
 */
#include "render/text_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tavrin {
namespace {

// The scale k drops below the zoom once a side would pass 4096: 10000 units at zoom 64 and at zoom
// 0.5 both end at k = 0.4096. A fraction of a pixel is taken up, so a height of 200 beside a width
// of 4.25e37 still gets 1 pixel.
TEST(TextTexture, SizeFollowsTheZoomWithinTheLimits) {
  const struct {
    float w, h, k;
    uint32_t width, height;
  } cases[] = {
      {1000, 200, 2, 2000, 400},
      {1000, 200, 8, 4096, 820},  // k = 4.096: 819.2 taken up to 820
      {10000, 10000, 64, 4096, 4096},
      {10000, 10000, 0.5f, 4096, 4096},
      {0, 0, 1, 1, 1},
      {5000, 5000, 1, 4096, 4096},
      // Wider than the least resolution fits: coarser still, within the limits.
      {4.2535293e37f, 200, 1, 4096, 1},
      {1e7f, 1e7f, 1, 4096, 4096},
      {3e38f, 3e38f, 1, 4096, 4096},
      // A box laid out upwards (a negative size) or of no number has no extent.
      {0, -47, 1, 1, 1},
      {-100, 40, 2, 1, 1},
      {NAN, NAN, 1, 1, 1},
      {0, 0, INFINITY, 1, 1},
  };
  for (const auto& c : cases) {
    const TextTextureSize s = text_texture_size(c.w, c.h, c.k);
    EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h << " at " << c.k;
    EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h << " at " << c.k;
    // Widened before multiplying: a 32-bit product of two oversized sides could wrap round to a
    // small number and pass.
    EXPECT_LE(uint64_t{s.width} * s.height, 16777216u);
    EXPECT_TRUE(s.k > 0.0f && std::isfinite(s.k)) << c.w << "x" << c.h << " at " << c.k << ": " << s.k;
  }
}

// Alpha does not follow coverage in a straight line: 0.25 at alpha 0.5 would give about 32, but 59
// is expected. The colour is not multiplied by alpha, so blue stays 255 even at coverage 0.
// Channels outside 0 to 1 are clamped, and 127.5 rounds to 128.
TEST(TextTexture, PixelsTakeTheColourAndAThickenedAlpha) {
  const struct {
    float coverage;
    Rgba colour;
    std::array<uint8_t, 4> pixel;
  } cases[] = {
      {1.0f, {0, 0, 1, 0.5f}, {0, 0, 255, 128}},
      {0.25f, {0, 0, 1, 0.5f}, {0, 0, 255, 59}},
      {0.0f, {0, 0, 1, 0.5f}, {0, 0, 255, 0}},
      {1.0f, {1.2f, -0.1f, 0.5f, 1.0f}, {255, 0, 128, 255}},
      {1.0f, {0, 0, 0, 2.0f}, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_pixel(c.coverage, c.colour), c.pixel) << c.coverage;
}

TEST(TextTexture, ThinRulesAreDrawnAtLeastAPartOfAPixelThick) {
  std::vector<float> cov(10 * 10, 0.0f);
  add_rule_coverage(cov, 10, 10, 2.0f, 8.0f, 5.1f, 5.3f);  // 0.2 px: drawn 0.6 px about 5.2
  float column = 0.0f;
  for (int r = 0; r < 10; ++r) column += cov[r * 10 + 4];
  EXPECT_NEAR(column, 0.6f, 1e-5f);
  EXPECT_NEAR(cov[4 * 10 + 4], 0.1f, 1e-5f);  // 4.9 .. 5.0
  EXPECT_NEAR(cov[5 * 10 + 4], 0.5f, 1e-5f);  // 5.0 .. 5.5
  // Columns 1 and 8 lie just outside the rule's span from 2.0 to 8.0; only the thickness is
  // widened, not the length.
  EXPECT_EQ(cov[5 * 10 + 1], 0.0f);
  EXPECT_EQ(cov[5 * 10 + 8], 0.0f);
  // Rules reaching outside the texture are cut off.
  add_rule_coverage(cov, 10, 10, -50.0f, 50.0f, -3.0f, 30.0f);
  // This rule covers the whole grid, including pixels that already held 0.5 from the first one, so
  // a plain sum would reach 1.5.
  EXPECT_EQ(*std::max_element(cov.begin(), cov.end()), 1.0f);
}

TEST(TextTexture, OverlappingGlyphsSaturate) {
  TextLayout one = layout_text_box(TextBox{"W", 40.0f, FontFamily::Sans, 40.0f}, false);
  TextLayout two = one;
  // The same glyph a second time at the same place: each pixel's coverage doubles, 0.3 to 0.6, and
  // 0.7 stops at 1.
  two.lines[0].glyphs.push_back(two.lines[0].glyphs[0]);
  const std::vector<float> a = text_coverage(one, 1.0f, 48, 60);
  const std::vector<float> b = text_coverage(two, 1.0f, 48, 60);
  bool any_partial = false;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_FLOAT_EQ(b[i], std::min(2 * a[i], 1.0f));
    any_partial = any_partial || (a[i] > 0.0f && a[i] < 1.0f);
  }
  // Without partly covered pixels the loop would compare only 0 with 0 and 1 with 1, and the
  // doubling would go untested.
  EXPECT_TRUE(any_partial);
  EXPECT_EQ(*std::max_element(b.begin(), b.end()), 1.0f);
}

TEST(TextTexture, ABoxWithoutLinesIsTransparentAtItsSize) {
  TextTextureRequest r;
  r.content = "";
  r.size = 10.0f;
  r.wrap_width = 300.0f;
  r.colour = {0, 0, 0, 1};
  const MipLevel m = render_text_texture(r, 1.0f);
  EXPECT_EQ(m.width, 300u);
  EXPECT_GT(m.height, 10u);
  // Starts at 3 and steps by 4 to visit the alpha bytes alone.
  for (size_t i = 3; i < m.pixels.size(); i += 4) ASSERT_EQ(m.pixels[i], 0);
}

// Whatever the extent and the zoom, a texture stays within its limits: a box ten million times
// wider than any page once asked for a raster four billion pixels wide.
TEST(TextTexture, ExtremeExtentsStayWithinTheLimits) {
  const float cases[][3] = {
      {4.25e37f, 50, 1},   {1e38f, 1e38f, 1},  {1e38f, 1e38f, 1e30f}, {INFINITY, 10, 1}, {NAN, 10, 1},
      {10, NAN, 1},        {-5, 10, 1},        {10, 0, 1},            {1e7f, 3, 1e-9f},  {2e6f, 60, 0.25f},
      {3.0e38f, 1e-30f, 1}, {1e-30f, 1e-30f, 1}, {300, 200, NAN},       {300, 200, INFINITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << " x " << c[1] << " at " << c[2]);
    const TextTextureSize s = text_texture_size(c[0], c[1], c[2]);
    EXPECT_GE(s.width, 1u);
    EXPECT_GE(s.height, 1u);
    EXPECT_LE(s.width, 4097u);
    EXPECT_LE(s.height, 4097u);
    // Leaves room for one extra pixel on both sides: 4097 x 4097 is 16785409, just within the
    // 16785410 allowed here.
    EXPECT_LE(uint64_t{s.width} * s.height, 16777216u + 2 * 4097u);
    EXPECT_TRUE(std::isfinite(s.k) && s.k > 0.0f) << s.k;
  }
}

// Requests as stored records can make them: each texture is made within the limits, and a
// placeholder is its one grey pixel.
TEST(TextTexture, ExtremeRequestsGiveBoundedTextures) {
  const std::string many(100000, 'x');
  // Ten thousand nested groups in one formula, so the depth of nesting is tried as well as the
  // length of the text.
  const std::string deep = "$" + std::string(10000, '{') + "x" + std::string(10000, '}') + "$";
  std::string breaks;
  for (int i = 0; i < 2000; ++i) breaks += "\\[\\begin{unbekannt}a\\\\b\n\\foo{c}\\end{unbekannt}\\]\n";
  struct Case {
    std::string content;
    float size, wrap, scale;
    bool placeholder;
  } cases[] = {
      {many, 40, 0, 1, false},
      {many, 40, 1e38f, 1, false},
      {deep, 40, 300, 1, false},
      {breaks, 40, 300, 1, false},
      {"Hallo Welt", 1e38f, 0, 1, false},
      {"Hallo Welt", 40, 1e38f, 1, false},
      {"\\[{.\n}\\]", 14.1f, 4.25e37f, 1, false},
      {"\\[\\begin{aligned}a&=b\\\\c&=d\\end{aligned}\\]", 40, 0, 1e30f, false},
      {"x", NAN, INFINITY, NAN, false},
      {"x", -40, -1, 1, false},
      {"Hallo", 40, 0, 1, true},
  };
  for (const Case& c : cases) {
    // Only the first 40 characters go into the trace, as one of the texts is 100000 long.
    SCOPED_TRACE(testing::Message() << c.content.substr(0, 40) << " " << c.size << " " << c.wrap << " " << c.scale);
    TextTextureRequest r;
    r.content = c.content;
    r.size = c.size;
    r.wrap_width = c.wrap;
    r.scale = c.scale;
    r.colour = {0, 0, 0, 1};
    r.placeholder = c.placeholder;
    const MipLevel m = render_text_texture(r, 8.0f);
    EXPECT_LE(m.width, 4097u);
    EXPECT_LE(m.height, 4097u);
    // Four bytes per pixel with no padding between rows.
    EXPECT_EQ(m.pixels.size(), size_t{m.width} * m.height * 4);
    if (c.placeholder) {
      EXPECT_EQ(m.width * m.height, 1u);
      EXPECT_EQ(m.pixels, std::vector<uint8_t>(kTextPlaceholderPixel.begin(), kTextPlaceholderPixel.end()));
    }
  }
}

}  // namespace
}  // namespace tavrin
