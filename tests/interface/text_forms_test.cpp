// Text forms of the interface and its colour conversions.
#include "interface/text_forms.h"

#include <gtest/gtest.h>

#include "interface/colours.h"

namespace tavrin {
namespace {

TEST(ShortenText, CountsCharactersNotBytes) {
  EXPECT_EQ(shorten_text("Mathe", 22), "Mathe");
  EXPECT_EQ(shorten_text("1234567890123456789012", 22), "1234567890123456789012");
  // The ellipsis comes on top of the limit: 22 characters are kept and the result has 23. A text
  // of exactly 22 is returned whole.
  EXPECT_EQ(shorten_text("12345678901234567890123", 22), "1234567890123456789012…");
  // 23 umlauts are 46 bytes; 22 of them stay.
  std::string umlauts;
  for (int i = 0; i < 23; ++i) umlauts += "ä";
  // Each "ä" takes two bytes in UTF-8, so 22 letters end at byte 44. A limit counted in bytes
  // would keep only 11 of them.
  EXPECT_EQ(shorten_text(umlauts, 22), umlauts.substr(0, 44) + "…");
  EXPECT_EQ(shorten_text("", 22), "");
  EXPECT_EQ(shorten_text("ab", 1), "a…");
}

TEST(NumberForms, TrimmedTwoDecimalsShortestPercent) {
  EXPECT_EQ(format_trimmed(3.0f), "3");
  EXPECT_EQ(format_trimmed(2.5f), "2.5");
  EXPECT_EQ(format_trimmed(0.25f), "0.25");
  EXPECT_EQ(format_trimmed(6.0f), "6");
  EXPECT_EQ(format_trimmed(24.0f), "24");
  // Only zeros behind the decimal point may go; trimming the digits blindly would turn 10 into 1.
  EXPECT_EQ(format_trimmed(10.0f), "10");
  EXPECT_EQ(format_two_decimals(0.5f), "0.50");
  EXPECT_EQ(format_shortest(12.0f), "12");
  EXPECT_EQ(format_shortest(10.5f), "10.5");
}

TEST(DrawableText, VariationSelectorRemoved) {
  // The three bytes are U+FE0F in UTF-8, which asks for the emoji form of the character before it.
  // The gear itself and the space stay.
  EXPECT_EQ(strip_emoji_presentation("⚙\xEF\xB8\x8F App"), "⚙ App");
  EXPECT_EQ(strip_emoji_presentation("\xEF\xB8\x8F\xEF\xB8\x8F"), "");
  // Other multi-byte characters must pass through unchanged.
  EXPECT_EQ(strip_emoji_presentation("Größe"), "Größe");
}

TEST(Colours, PremultipliedToStraightAndDisplayForms) {
  // (30, 30, 30, 30) is white at alpha 30.
  EXPECT_EQ(straight_from_premultiplied({30, 30, 30, 30}), (Rgba8{255, 255, 255, 30}));
  // Alpha 0 leaves nothing to divide by, so the result is fully transparent black.
  EXPECT_EQ(straight_from_premultiplied({0, 0, 0, 0}), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(straight_from_premultiplied({24, 24, 28, 255}), (Rgba8{24, 24, 28, 255}));
  // Translucent colours are shown with alpha 180 at least; opaque ones stay opaque.
  EXPECT_EQ(color_with_min_alpha({1.0f, 0.0f, 0.0f, 0.35f}).a, 180);
  // Red is premultiplied with the raised alpha of 180, not with the original 0.35, which would
  // give 89.
  EXPECT_EQ(color_with_min_alpha({1.0f, 0.0f, 0.0f, 0.35f}).r, 180);
  EXPECT_EQ(color_with_min_alpha({0.2f, 0.4f, 0.6f, 1.0f}), (Rgba8{51, 102, 153, 255}));
  // Channels are cut to bytes: 0.5 is 127, and 0.999 an alpha of 254, premultiplied.
  EXPECT_EQ(color_with_min_alpha({2.0f, -1.0f, 0.5f, 1.5f}), (Rgba8{255, 0, 127, 255}));
  EXPECT_EQ(color_with_min_alpha({1.0f, 0.0f, 0.0f, 0.999f}), (Rgba8{254, 0, 0, 254}));
  EXPECT_EQ(color_with_min_alpha({1.0f, 0.0f, 0.0f, 0.1f}), (Rgba8{180, 0, 0, 180}));
  // 0.9 × 255 = 229.5 is cut to 229, and half of that to 114.
  EXPECT_EQ(color_with_min_alpha({0.5f, 0.5f, 0.5f, 0.9f}), (Rgba8{114, 114, 114, 229}));
  EXPECT_EQ(swatch_display_colour({1.5f, -1.0f, 0.5f, 1.0f}), (Rgba8{255, 0, 127, 255}));
  // Unlike the conversions above, this one rounds: 127.5 becomes 128. The alpha given is ignored
  // and the result is opaque.
  EXPECT_EQ(opaque_bytes({0.5f, 0.5f, 0.5f, 0.2f}), (Rgba8{128, 128, 128, 255}));
}

TEST(Colours, PatternPreviewLines) {
  EXPECT_EQ(pattern_line_linear(4, 0), (std::array<float, 3>{0.04f, 0.04f, 0.045f}));
  EXPECT_EQ(pattern_line_linear(3, 0), (std::array<float, 3>{0.064f, 0.064f, 0.074f}));
  // Papers 3 and 4 differ only in pattern 0, checked above; patterns 1 to 4 must have the same
  // line colours on both.
  for (uint8_t p = 1; p < 5; ++p) EXPECT_EQ(pattern_line_linear(4, p), pattern_line_linear(3, p));
  EXPECT_FLOAT_EQ(pattern_line_linear(1, 1)[0], 0.78f * 0.62f);
  EXPECT_EQ(pattern_line_linear(2, 3), (std::array<float, 3>{0.35f, 0.55f, 0.95f}));
  EXPECT_EQ(srgb_from_linear(1, 1, 1), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(srgb_from_linear(0, 0, 0), (Rgba8{0, 0, 0, 255}));
}

}  // namespace
}  // namespace tavrin
