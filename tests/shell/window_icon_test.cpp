#include "shell/window_icon.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

RgbaImage solid(uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
  RgbaImage img{w, h, {}};
  for (uint32_t i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), px.begin(), px.end());
  return img;
}

std::array<int, 4> at(const RgbaImage& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.pixels[(size_t{y} * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIcon, BuiltinPictureAndItsScaledForm) {
  const RgbaImage big = builtin_icon();
  ASSERT_EQ(big.width, 256u);
  ASSERT_EQ(big.height, 256u);
  ASSERT_EQ(big.pixels.size(), 256u * 256 * 4);
  EXPECT_EQ(at(big, 0, 0)[3], 0);      // transparent corner
  EXPECT_EQ(at(big, 128, 40)[3], 255);  // opaque sheet
  const RgbaImage icon = window_icon();
  ASSERT_EQ(icon.width, 64u);
  ASSERT_EQ(icon.height, 64u);
  ASSERT_EQ(icon.pixels.size(), 64u * 64 * 4);
  EXPECT_EQ(at(icon, 0, 0)[3], 0);
  EXPECT_EQ(at(icon, 32, 10)[3], 255);
}

// The picture is made before the window opens, by a drawing that skips what cannot reach a
// pixel; it must stay the picture it always was, to the byte.
TEST(WindowIcon, BuiltinPictureKeepsItsBytes) {
  const RgbaImage big = builtin_icon();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : big.pixels) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  EXPECT_EQ(hash, 0x33c26f508545910eull);
}

TEST(ResizeTriangle, KeepsAFlatColourAndAveragesAnEdge) {
  EXPECT_EQ(at(resize_triangle(solid(256, 256, {10, 200, 30, 255}), 64, 64), 17, 40),
            (std::array<int, 4>{10, 200, 30, 255}));
  // Left half black, right half white: the column on the edge is grey, the far ones pure.
  RgbaImage edge = solid(8, 2, {0, 0, 0, 255});
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 4; x < 8; ++x) {
      for (int c = 0; c < 3; ++c) edge.pixels[(y * 8 + x) * 4 + c] = 255;
    }
  }
  const RgbaImage half = resize_triangle(edge, 2, 1);
  EXPECT_LT(at(half, 0, 0)[0], 64);
  EXPECT_GT(at(half, 1, 0)[0], 191);
  const RgbaImage one = resize_triangle(edge, 1, 1);
  EXPECT_NEAR(at(one, 0, 0)[0], 128, 1);
}

TEST(ResizeTriangle, TransparentPixelsLendNoColour) {
  RgbaImage img = solid(4, 1, {0, 0, 0, 0});
  for (uint32_t x = 2; x < 4; ++x) {
    img.pixels[x * 4 + 0] = 255;
    img.pixels[x * 4 + 3] = 255;
  }
  const RgbaImage one = resize_triangle(img, 1, 1);
  EXPECT_EQ(at(one, 0, 0)[0], 255);  // red stays red, only the alpha drops
  EXPECT_NEAR(at(one, 0, 0)[3], 128, 1);
}

TEST(ResizeTriangle, EmptyTargetOrSource) {
  EXPECT_TRUE(resize_triangle(solid(4, 4, {1, 2, 3, 4}), 0, 4).pixels.empty());
  EXPECT_TRUE(resize_triangle(RgbaImage{}, 4, 4).pixels.empty());
}

}  // namespace
}  // namespace tavrin
