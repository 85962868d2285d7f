#include "shell/window_icon.h"

#include <algorithm>
#include <array>
#include <cmath>


namespace tavrin {
namespace {

using Premul = std::array<float, 4>;  // r, g, b, a, colour multiplied by alpha, 0..1

// Lays a colour of the given coverage over a premultiplied pixel.
void paint(Premul& dst, const std::array<float, 3>& rgb, float coverage) {
  const float a = std::clamp(coverage, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) dst[i] = rgb[i] * a + dst[i] * (1.0f - a);
  dst[3] = a + dst[3] * (1.0f - a);
}

// Signed distance to a rounded rectangle given by its centre, half size and corner radius.
float rounded_rect_distance(float px, float py, float cx, float cy, float hw, float hh, float r) {
  const float qx = std::fabs(px - cx) - (hw - r);
  const float qy = std::fabs(py - cy) - (hh - r);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Coverage of a pixel by a shape from the signed distance of its centre.
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

RgbaImage builtin_icon() {
  constexpr uint32_t n = kBuiltinIconSize;
  constexpr std::array<float, 3> kEdge{0.23f, 0.24f, 0.29f};
  constexpr std::array<float, 3> kPaper{0.98f, 0.97f, 0.94f};
  constexpr std::array<float, 3> kRule{0.62f, 0.74f, 0.90f};
  constexpr std::array<float, 3> kInk{0.12f, 0.24f, 0.64f};

  // The stroke: one and a half waves across the sheet.
  std::vector<std::array<float, 2>> wave;
  for (int i = 0; i <= 64; ++i) {
    const float x = 64.0f + 128.0f * static_cast<float>(i) / 64.0f;
    const float y = 150.0f - 30.0f * std::sin(static_cast<float>(i) / 64.0f * 3.0f * 3.14159265f);
    wave.push_back({x, y});
  }

  constexpr float kInkReach = 7.0f;
  std::array<float, 4> ink_box{1e9f, 1e9f, -1e9f, -1e9f};  // x0, y0, x1, y1 of the wave, widened
  for (const auto& q : wave) {
    ink_box = {std::min(ink_box[0], q[0] - kInkReach), std::min(ink_box[1], q[1] - kInkReach),
               std::max(ink_box[2], q[0] + kInkReach), std::max(ink_box[3], q[1] + kInkReach)};
  }

  RgbaImage img;
  img.width = n;
  img.height = n;
  img.pixels.resize(size_t{n} * n * 4);
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      Premul p{0, 0, 0, 0};
      const float sheet = rounded_rect_distance(px, py, 128.0f, 128.0f, 92.0f, 114.0f, 20.0f);
      paint(p, kEdge, coverage(sheet));
      paint(p, kPaper, coverage(sheet + 7.0f));
      if (sheet < -7.0f) {
        for (int rule = 0; rule < 6; ++rule) {
          const float ry = 62.0f + 30.0f * static_cast<float>(rule);
          const float d = std::max(std::fabs(py - ry) - 1.5f, std::max(48.0f - px, px - 208.0f));
          paint(p, kRule, coverage(d));
        }
        // The ink covers nothing from 6.5 units on, so only segments whose box, widened by
        // kInkReach, holds the pixel can count: the picture is made before the window opens.
        float d = 1e9f;
        if (px >= ink_box[0] && px <= ink_box[2] && py >= ink_box[1] && py <= ink_box[3]) {
          for (size_t i = 1; i < wave.size(); ++i) {
            const auto& a = wave[i - 1];
            const auto& b = wave[i];
            if (px < std::min(a[0], b[0]) - kInkReach || px > std::max(a[0], b[0]) + kInkReach ||
                py < std::min(a[1], b[1]) - kInkReach || py > std::max(a[1], b[1]) + kInkReach) {
              continue;
            }
            d = std::min(d, segment_distance(px, py, a[0], a[1], b[0], b[1]));
          }
        }
        paint(p, kInk, coverage(d - 6.0f));
      }
      uint8_t* out = &img.pixels[(size_t{y} * n + x) * 4];
      const float a = p[3];
      for (int i = 0; i < 3; ++i) out[i] = to_byte(a > 0.0f ? p[i] / a : 0.0f);
      out[3] = to_byte(a);
    }
  }
  return img;
}

namespace {

// Weights of a triangle filter for one axis: for each target index, the first source index and
// the normalised weights from there on.
struct AxisWeights {
  std::vector<uint32_t> first;
  std::vector<std::vector<float>> weights;
};

AxisWeights triangle_weights(uint32_t src, uint32_t dst) {
  AxisWeights w;
  const float ratio = static_cast<float>(src) / static_cast<float>(dst);
  const float scale = std::max(ratio, 1.0f);
  const float support = scale;  // the triangle reaches one pixel, widened when shrinking
  for (uint32_t i = 0; i < dst; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - support)));
    const int64_t hi = std::min<int64_t>(src, static_cast<int64_t>(std::ceil(centre + support)));
    std::vector<float> ws;
    float sum = 0.0f;
    for (int64_t s = lo; s < hi; ++s) {
      const float t = (static_cast<float>(s) + 0.5f - centre) / scale;
      const float v = std::max(0.0f, 1.0f - std::fabs(t));
      ws.push_back(v);
      sum += v;
    }
    if (sum > 0.0f) {
      for (float& v : ws) v /= sum;
    }
    w.first.push_back(static_cast<uint32_t>(lo));
    w.weights.push_back(std::move(ws));
  }
  return w;
}

}  // namespace

RgbaImage resize_triangle(const RgbaImage& src, uint32_t width, uint32_t height) {
  RgbaImage out;
  if (width == 0 || height == 0 || src.width == 0 || src.height == 0) return out;
  // Premultiplied floats, so transparent pixels lend no colour to their neighbours.
  std::vector<float> pre(size_t{src.width} * src.height * 4);
  for (size_t i = 0; i < pre.size() / 4; ++i) {
    const float a = src.pixels[i * 4 + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) pre[i * 4 + c] = src.pixels[i * 4 + c] / 255.0f * a;
    pre[i * 4 + 3] = a;
  }
  const AxisWeights wx = triangle_weights(src.width, width);
  const AxisWeights wy = triangle_weights(src.height, height);
  std::vector<float> rows(size_t{width} * src.height * 4, 0.0f);
  for (uint32_t y = 0; y < src.height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float* d = &rows[(size_t{y} * width + x) * 4];
      for (size_t k = 0; k < wx.weights[x].size(); ++k) {
        const float* s = &pre[(size_t{y} * src.width + wx.first[x] + k) * 4];
        for (int c = 0; c < 4; ++c) d[c] += s[c] * wx.weights[x][k];
      }
    }
  }
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < wy.weights[y].size(); ++k) {
        const float* s = &rows[(size_t{wy.first[y] + static_cast<uint32_t>(k)} * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += s[c] * wy.weights[y][k];
      }
      uint8_t* o = &out.pixels[(size_t{y} * width + x) * 4];
      const float a = acc[3];
      for (int c = 0; c < 3; ++c) o[c] = to_byte(a > 0.0f ? acc[c] / a : 0.0f);
      o[3] = to_byte(a);
    }
  }
  return out;
}

RgbaImage window_icon() { return resize_triangle(builtin_icon(), kWindowIconSize, kWindowIconSize); }

}  // namespace tavrin
