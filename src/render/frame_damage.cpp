#include "render/frame_damage.h"

#include <algorithm>

namespace tavrin {
namespace {

bool empty(const PixelRect& r) { return r[2] <= 0 || r[3] <= 0; }

// Where the interface's pieces painted differently: each changed piece where it was and where it
// is. None when the pieces cannot be matched one to one (a window came or went), or none
// differs although the picture did.
std::optional<PixelRect> changed_ui(const std::vector<UiPart>& shown, const std::vector<UiPart>& next) {
  if (shown.empty() || shown.size() != next.size()) return std::nullopt;
  PixelRect changed{0, 0, 0, 0};
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == next[i]) continue;
    changed = rect_union(rect_union(changed, shown[i].rect), next[i].rect);
  }
  if (empty(changed)) return std::nullopt;
  return changed;
}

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
  if (s.ink_passes != n.ink_passes || s.ink_texture != n.ink_texture || s.ui_picture.has_value() != n.ui_picture.has_value() ||
      s.width != n.width || s.height != n.height) {
    return std::nullopt;
  }
  PixelRect damage = rect_union(s.live.value_or(PixelRect{}), n.live.value_or(PixelRect{}));
  if (s.ui_picture != n.ui_picture) {
    const std::optional<PixelRect> ui = changed_ui(s.ui_parts, n.ui_parts);
    if (!ui) return std::nullopt;
    damage = rect_union(damage, *ui);
  }
  return damage;
}

}  // namespace tavrin
