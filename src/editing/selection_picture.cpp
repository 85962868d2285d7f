#include "editing/selection_picture.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"

namespace tavrin {
namespace {

bool selected(std::span<const uint64_t> ids, uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }


struct Raster {
  Image& image;
  float scale;  // pixels per page unit
  Vec2 origin;
};

// Straight-alpha "over" of one colour onto a pixel.
void blend(uint8_t* px, const std::array<float, 4>& c) {
  const float sa = std::clamp(c[3], 0.0f, 1.0f);
  if (!(sa > 0.0f)) return;
  const float da = px[3] / 255.0f;
  const float oa = sa + da * (1.0f - sa);
  for (int k = 0; k < 3; ++k) {
    const float s = std::clamp(c[k], 0.0f, 1.0f);
    const float d = px[k] / 255.0f;
    px[k] = static_cast<uint8_t>(std::lround((s * sa + d * da * (1.0f - sa)) / oa * 255.0f));
  }
  px[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
}

void fill_triangle(Raster& r, const Vertex& a, const Vertex& b, const Vertex& c) {
  auto to_px = [&](const Vertex& v) {
    return Vec2{(v.pos[0] - r.origin.x) * r.scale, (v.pos[1] - r.origin.y) * r.scale};
  };
  const Vec2 p0 = to_px(a), p1 = to_px(b), p2 = to_px(c);
  const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (!(std::fabs(area) > 1e-9f)) return;
  const float w = static_cast<float>(r.image.width), h = static_cast<float>(r.image.height);
  const int x0 = saturating_cast<int>(std::floor(std::max(std::fmin(p0.x, std::fmin(p1.x, p2.x)), 0.0f)));
  const int x1 = saturating_cast<int>(std::ceil(std::min(std::fmax(p0.x, std::fmax(p1.x, p2.x)), w)));
  const int y0 = saturating_cast<int>(std::floor(std::max(std::fmin(p0.y, std::fmin(p1.y, p2.y)), 0.0f)));
  const int y1 = saturating_cast<int>(std::ceil(std::min(std::fmax(p0.y, std::fmax(p1.y, p2.y)), h)));
  auto edge = [](Vec2 u, Vec2 v, float x, float y) { return (v.x - u.x) * (y - u.y) - (v.y - u.y) * (x - u.x); };
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      float e0 = edge(p1, p2, cx, cy), e1 = edge(p2, p0, cx, cy), e2 = edge(p0, p1, cx, cy);
      if (area < 0) e0 = -e0, e1 = -e1, e2 = -e2;
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      blend(&r.image.pixels[(size_t(y) * r.image.width + size_t(x)) * 4], a.color);
    }
  }
}

}  // namespace

std::optional<PictureFrame> selection_picture_frame(const Page& page, std::span<const uint64_t> ids) {
  bool any = false;
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN, widest = 0.0f;
  for (const Stroke& s : page.strokes) {
    if (!selected(ids, s.id)) continue;
    any = true;
    min_x = std::fmin(min_x, s.bbox[0]);
    min_y = std::fmin(min_y, s.bbox[1]);
    max_x = std::fmax(max_x, s.bbox[2]);
    max_y = std::fmax(max_y, s.bbox[3]);
    widest = std::fmax(widest, s.width);
  }
  if (!any) return std::nullopt;
  const float pad = 0.5f * widest + 4.0f;
  const Vec2 origin{min_x - pad, min_y - pad};
  const Vec2 size{max_x + pad - origin.x, max_y + pad - origin.y};
  if (!(std::fmin(size.x, size.y) >= 1.0f)) return std::nullopt;
  return PictureFrame{origin, size};
}

std::pair<uint32_t, uint32_t> selection_picture_pixels(Vec2 frame_size) {
  // Pixels per unit: 150 per inch of 254 units.
  const double per_unit = double(kCopyPictureDpi) / 254.0;
  double w = std::max(1.0, std::ceil(double(frame_size.x) * per_unit));
  double h = std::max(1.0, std::ceil(double(frame_size.y) * per_unit));
  if (w * h > double(kCopyPictureMaxPixels)) {
    const double k = std::sqrt(double(kCopyPictureMaxPixels) / (w * h));
    w = std::max(1.0, std::floor(w * k));
    h = std::max(1.0, std::floor(h * k));
    // A side held at 1 pixel leaves the whole budget to the other.
    w = std::min(w, std::floor(double(kCopyPictureMaxPixels) / h));
    h = std::min(h, std::floor(double(kCopyPictureMaxPixels) / w));
  }
  return {saturating_cast<uint32_t>(w), saturating_cast<uint32_t>(h)};
}

std::optional<Image> render_selection_picture(const Page& page, std::span<const uint64_t> ids) {
  const std::optional<PictureFrame> frame = selection_picture_frame(page, ids);
  if (!frame) return std::nullopt;
  const auto [w, h] = selection_picture_pixels(frame->size);
  Image image{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4, 0)};
  Raster r{image, float(w) / frame->size.x, frame->origin};
  for (const Stroke& s : page.strokes) {
    if (!selected(ids, s.id)) continue;
    for (size_t i = 2; i < s.vertices.size(); ++i) fill_triangle(r, s.vertices[i - 2], s.vertices[i - 1], s.vertices[i]);
  }
  return image;
}

}  // namespace tavrin
