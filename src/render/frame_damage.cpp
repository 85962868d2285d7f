#include "render/frame_damage.h"

#include <algorithm>

namespace tavrin {
namespace {

bool empty(const PixelRect& r) { return r[2] <= 0 || r[3] <= 0; }

}  // namespace

PixelRect rect_union(const PixelRect& a, const PixelRect& b) {
  if (empty(a)) return empty(b) ? PixelRect{0, 0, 0, 0} : b;
  if (empty(b)) return a;
  const int32_t x0 = std::min(a[0], b[0]);
  const int32_t y0 = std::min(a[1], b[1]);
  const int32_t x1 = std::max(a[0] + a[2], b[0] + b[2]);
  const int32_t y1 = std::max(a[1] + a[3], b[1] + b[3]);
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<PixelRect> frame_damage(const FrameDamageInputs& in) {
  const ShownFrame& s = in.shown;
  const ShownFrame& n = in.next;
  if (!in.preserved || !in.cache_and_live_only || !s.known) return std::nullopt;
  if (s.ink_passes != n.ink_passes || s.ink_texture != n.ink_texture || s.ui_picture != n.ui_picture || s.width != n.width || s.height != n.height) {
    return std::nullopt;
  }
  return rect_union(s.live.value_or(PixelRect{}), n.live.value_or(PixelRect{}));
}

}  // namespace tavrin
