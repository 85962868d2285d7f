#include "interface/ruler.h"

#include <cmath>
#include <numbers>

#include "base/floats.h"

namespace tavrin {

Vec2 ruler_axis(const UiRuler& ruler) { return Vec2{std::cos(ruler.angle), std::sin(ruler.angle)}; }

Vec2 ruler_normal(const UiRuler& ruler) { return Vec2{-std::sin(ruler.angle), std::cos(ruler.angle)}; }

Vec2 ruler_handle_centre(const UiRuler& ruler) {
  const Vec2 a = ruler_axis(ruler);
  return Vec2{ruler.centre_x + kRulerHandleDistance * a.x, ruler.centre_y + kRulerHandleDistance * a.y};
}

RulerPress ruler_press(const UiRuler& ruler, Vec2 p) {
  const Vec2 h = ruler_handle_centre(ruler);
  if (std::hypot(p.x - h.x, p.y - h.y) <= kRulerHandleRadius) return RulerPress{RulerDrag::Rotate, Vec2{}};
  const Vec2 a = ruler_axis(ruler);
  const Vec2 n = ruler_normal(ruler);
  const float dx = p.x - ruler.centre_x;
  const float dy = p.y - ruler.centre_y;
  const float along = dx * a.x + dy * a.y;
  const float across = dx * n.x + dy * n.y;
  // A NaN fails both comparisons and so counts as outside.
  if (std::fabs(along) <= kRulerHalfLength && std::fabs(across) <= kRulerHalfWidth) {
    return RulerPress{RulerDrag::Move, Vec2{ruler.centre_x - p.x, ruler.centre_y - p.y}};
  }
  return RulerPress{};
}

float snapped_ruler_angle(float phi) {
  const float degrees = phi * 180.0f / std::numbers::pi_v<float>;
  const float snap = 15.0f * std::round(degrees / 15.0f);
  if (std::fabs(degrees - snap) <= 2.0f) return snap * std::numbers::pi_v<float> / 180.0f;
  return phi;
}

void drag_ruler(UiRuler& ruler, RulerDrag mode, Vec2 grab, Vec2 p) {
  switch (mode) {
    case RulerDrag::Rotate: {
      const float vx = p.x - ruler.centre_x;
      const float vy = p.y - ruler.centre_y;
      if (vx * vx + vy * vy > 0.000001f) ruler.angle = snapped_ruler_angle(std::atan2(vy, vx));
      break;
    }
    case RulerDrag::Move:
      ruler.centre_x = p.x + grab.x;
      ruler.centre_y = p.y + grab.y;
      break;
    case RulerDrag::None: break;
  }
}

std::string ruler_angle_label(float angle) {
  const float degrees = std::round(angle * 180.0f / std::numbers::pi_v<float>);
  int64_t whole = std::isfinite(degrees) ? saturating_cast<int64_t>(degrees) : 0;
  whole %= 180;
  if (whole < 0) whole += 180;
  return std::to_string(whole) + "°";
}

std::optional<float> ruler_tick_length(int i, float scale) {
  if (i % 10 == 0) return 40.0f;
  if (i % 5 == 0) return 25.0f;
  if (10.0f * scale < 3.0f) return std::nullopt;
  return 15.0f;
}

bool ruler_numbers_shown(float scale) { return 10.0f * scale >= 1.2f; }

float ruler_number_size(float scale) { return clamp_f(26.0f * scale, 8.0f, 13.0f); }

}  // namespace tavrin
