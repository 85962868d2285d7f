// The window's icon: a 256 x 256 picture drawn in code (a ruled sheet with a stroke of ink),
// scaled down to the 64 x 64 that the window gets.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

// 8-bit RGBA with straight alpha, rows top to bottom.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4
};

inline constexpr uint32_t kBuiltinIconSize = 256;
inline constexpr uint32_t kWindowIconSize = 64;

// The built-in 256 x 256 picture.
RgbaImage builtin_icon();

// Scales with a triangle (linear) filter, widened by the scale factor when shrinking so that
// every source pixel counts; colours are weighted by their alpha. A zero-sized target or source
// gives an empty image.
RgbaImage resize_triangle(const RgbaImage& src, uint32_t width, uint32_t height);

// The built-in picture scaled to 64 x 64.
RgbaImage window_icon();

}  // namespace tavrin
