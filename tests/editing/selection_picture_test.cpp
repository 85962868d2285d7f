/*
 * Checks the picture made from a selection: the frame around the strokes, its size in pixels and
 * the rendered image. The frame is worked out in page units, converted at 150 dpi and shrunk if it
 * would exceed the pixel cap. Rendering then draws the selected strokes alone on a transparent
 * ground. A selection that matches no stroke yields an empty result rather than an error.
 */
#include "editing/selection_picture.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ink;
using test::TempDir;

Page page_with(std::vector<Stroke> strokes) {
  Page page;
  page.size = kA4PageSize;
  page.strokes = std::move(strokes);
  return page;
}

TEST(SelectionPicture, FrameIsTheSelectedBoxPadded) {
  Stroke dot = ink(1, {{100, 200}});
  dot.width = 0.0f;
  Stroke wide = ink(2, {{0, 0}, {50, 10}});
  wide.width = 12.0f;
  const Page page = page_with({dot, wide});

  std::optional<PictureFrame> one = selection_picture_frame(page, std::vector<uint64_t>{1});
  ASSERT_TRUE(one);
  EXPECT_FLOAT_EQ(one->origin.x, 96.0f);
  EXPECT_FLOAT_EQ(one->size.x, 8.0f);
  EXPECT_FLOAT_EQ(one->size.y, 8.0f);
  // The margin is 4 units plus half the widest selected stroke, here 4 + 6 = 10, around the joined
  // boxes. The left edge is therefore 0 - 10 = -10 and the height 200 + 2 × 10 = 220. The dot
  // alone has width 0 and gets just the 4.
  std::optional<PictureFrame> both = selection_picture_frame(page, std::vector<uint64_t>{1, 2});
  ASSERT_TRUE(both);
  EXPECT_FLOAT_EQ(both->origin.x, -10.0f);
  EXPECT_FLOAT_EQ(both->size.y, 220.0f);

  EXPECT_EQ(selection_picture_frame(page, std::vector<uint64_t>{9}), std::nullopt);
  Stroke inverted = ink(3, {{0, 0}});
  inverted.width = 0.0f;
  // The right and bottom lie before the left and top, so the stroke is selected but its box holds
  // nothing to frame.
  inverted.bbox = {10, 10, 0, 0};
  EXPECT_EQ(selection_picture_frame(page_with({inverted}), std::vector<uint64_t>{3}), std::nullopt);
}

TEST(SelectionPicture, PixelsAt150DpiCappedForHugeSelections) {
  // 254 units are one inch: 150 pixels.
  EXPECT_EQ(selection_picture_pixels(Vec2{254, 508}), (std::pair<uint32_t, uint32_t>{150, 300}));
  // Without the cap each side would have about 59055 pixels. Both shrink by the same factor, so
  // the square stays square.
  const auto [w, h] = selection_picture_pixels(Vec2{100000, 100000});
  EXPECT_LE(uint64_t{w} * h, kCopyPictureMaxPixels);
  EXPECT_GE(w, 4000u);
  EXPECT_EQ(w, h);
  // Shrinking such a strip would leave far less than one pixel of height, so the short side is
  // held at one.
  const auto [tw, th] = selection_picture_pixels(Vec2{1e9f, 1});
  EXPECT_LE(uint64_t{tw} * th, kCopyPictureMaxPixels);
  EXPECT_GE(th, 1u);
}

TEST(SelectionPicture, TheExportsRenderingOfTheSelectionOnTransparentGround) {
  // A filled square as a two-triangle strip, red, and an unselected blue one over it, on ruled
  // paper: neither the blue square nor the paper shows.
  auto square = [](uint64_t id, Rgba c) {
    // The corners run in zigzag order because a strip builds a triangle from each three
    // consecutive points; going round the edge would leave part of the square unfilled.
    Stroke s = ink(id, {{0, 0}, {254, 0}, {0, 254}, {254, 254}}, c);
    s.width = 0.0f;
    return s;
  };
  Page page = page_with({square(1, {1, 0, 0, 1}), square(2, {0, 0, 1, 1})});
  page.background = Background::Lined;
  const TempDir assets;
  Result<std::optional<Image>, std::string> picture = render_selection_picture(page, std::vector<uint64_t>{1}, assets.path());
  // The outer result carries a failure text and the inner optional may be empty, so both are
  // checked before the image is reached.
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_TRUE(*picture);
  const Image& image = **picture;
  ASSERT_EQ(image.channels, 4);
  // The frame is 262 units square: 155 pixels at 150 dpi, give or take the rounding.
  EXPECT_NEAR(image.width, 155, 1);
  EXPECT_EQ(image.width, image.height);
  auto at = [&](uint32_t x, uint32_t y) {
    // Pixels lie row by row with four bytes each, which relies on the channel check above.
    const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
  };
  const uint32_t mid = image.width / 2;
  EXPECT_EQ(at(mid, mid), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(1, 1)[3], 0);  // the padding stays transparent
  EXPECT_EQ(render_selection_picture(page, std::vector<uint64_t>{9}, assets.path())->has_value(), false);
}

// Two dots keep the drawing small while their frame spans nearly 100000 units, about 59000 pixels
// a side before the cap.
TEST(SelectionPicture, AHugeSelectionStaysWithinThePixelCap) {
  // Two dots at the corners of the endless page.
  Page page;
  page.size = {100000, 100000};
  page.strokes = {ink(1, {{0, 0}}), ink(2, {{99990, 99990}})};
  const TempDir assets;
  Result<std::optional<Image>, std::string> picture =
      render_selection_picture(page, std::vector<uint64_t>{1, 2}, assets.path());
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_TRUE(*picture);
  EXPECT_LE(uint64_t{(*picture)->width} * (*picture)->height, kCopyPictureMaxPixels);
  EXPECT_GT((*picture)->width, 1000u);
}

}  // namespace
}  // namespace tavrin
