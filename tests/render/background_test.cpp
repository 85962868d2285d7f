/*
 * Checks the colour and geometry helpers behind the page background on fixed inputs. Colours are
 * compared within a small tolerance because they come from float arithmetic, while positions and
 * pattern parameters must match exactly.
 */
#include "render/background.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(LinearToSrgb, TransferFunction) {
  EXPECT_EQ(linear_to_srgb(0.0f), 0.0f);
  EXPECT_NEAR(linear_to_srgb(1.0f), 1.0f, 1e-6f);
  // The sRGB curve's straight part ends here, at 0.0031308 * 12.92 = 0.04045; the larger inputs
  // below lie on the power part.
  EXPECT_NEAR(linear_to_srgb(0.0031308f), 0.04045f, 1e-5f);
  EXPECT_NEAR(linear_to_srgb(0.5f), 0.735357f, 1e-5f);
  EXPECT_NEAR(linear_to_srgb(0.88f), 0.945277f, 1e-5f);
}

// With M and m the largest and smallest channel, the expected colours equal each channel plus 1 -
// (M + m). Dark blue has M = 0.5 and m = 0, so 0.5 is added to each channel.
TEST(AdaptInkColor, MirrorsDarkLightness) {
  struct Case {
    Rgba in, out;
  } cases[] = {
      {{0, 0, 0, 1}, {1, 1, 1, 1}},                 // black becomes white
      {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}},
      {{1, 0, 0, 1}, {1, 0, 0, 1}},                 // M + m = 1: unchanged
      {{0.5f, 0.5f, 0.5f, 0.3f}, {0.5f, 0.5f, 0.5f, 0.3f}},
      {{0, 0, 0.5f, 1}, {0.5f, 0.5f, 1, 1}},        // dark blue becomes light blue
      {{-1, 2, 0.5f, 1.7f}, {0, 1, 0.5f, 1.7f}},    // clamped first; alpha passes
  };
  for (const Case& c : cases) {
    const Rgba got = adapt_ink_color(c.in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.out[i], 1e-6f) << i;
  }
}

TEST(PaperQuad, TwoTrianglesInCornerOrder) {
  const auto q = paper_quad(2100, 2970, {1, 1, 1, 1});
  const std::array<std::array<float, 2>, 6> at = {{{0, 0}, {2100, 0}, {0, 2970}, {0, 2970}, {2100, 0}, {2100, 2970}}};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(q[i].pos, at[i]);
}

TEST(PatternInstances, KindsSpacingsAndBounds) {
  struct Case {
    uint8_t kind;
    size_t count;
    float spacing;
  } cases[] = {{0, 0, 0}, {1, 6, 50}, {2, 6, 75}, {3, 6, 50}, {4, 0, 0}};
  for (const Case& c : cases) {
    const auto v = pattern_instances(c.kind, 300, 400, {0.88f, 0.88f, 0.88f, 1});
    ASSERT_EQ(v.size(), c.count) << int(c.kind);
    // Kinds 0 and 4 give no vertices, so the indexing below must not run for them.
    if (v.empty()) continue;
    EXPECT_EQ(v[5].position, (std::array<float, 2>{300, 400}));
    EXPECT_EQ(v[0].params, (std::array<float, 4>{float(c.kind), c.spacing, 1.5f, 4.0f}));
    EXPECT_EQ(v[0].bounds, (std::array<float, 4>{300, 400, 150, 0}));
  }
}

}  // namespace
}  // namespace tavrin
