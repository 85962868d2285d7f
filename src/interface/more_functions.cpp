/*
 * Small calculations that keep no state, each working from its arguments alone; only
 * forget_stylus_button changes what it is given.
 */
#include "interface/more_functions.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

SaveStateLook save_state_look(SaveStatus status, bool unsynced) {
  switch (status) {
    case SaveStatus::Saved: break;
    case SaveStatus::Unsaved: return {"Ungespeicherte Änderungen", rgb8(230, 126, 34)};
    case SaveStatus::Saving: return {"Speichert …", rgb8(241, 196, 15)};
    case SaveStatus::SaveError: return {"Speicherfehler!", rgb8(231, 76, 60)};
  }
  if (unsynced) return {"Nur hier gespeichert", rgb8(149, 165, 166)};
  return {"Alles gespeichert", rgb8(46, 204, 113)};
}

float more_scroll_height(float screen_height) { return std::max(screen_height - 175.0f, 140.0f); }

// With threshold 0.2 and exponent 2, p = 0.6 gives (0.4 / 0.8) ^ 2 = 0.25. The threshold's cap of
// 0.5 also keeps the divisor from reaching zero.
float pressure_curve_value(const PressureCurve& curve, float p) {
  const float e = std::isfinite(curve.exponent) ? std::clamp(curve.exponent, 0.3f, 3.0f) : 1.0f;
  const float t = std::isfinite(curve.threshold) ? std::clamp(curve.threshold, 0.0f, 0.5f) : 0.0f;
  const float x = std::clamp((p - t) / (1.0f - t), 0.0f, 1.0f);
  return std::pow(x, e);
}

bool pressure_curve_is_default(const PressureCurve& curve) { return curve.exponent == 1.0f && curve.threshold == 0.0f; }

// 4 of 10 done shows 5; 10 of 10 stays at 10.
uint64_t indexing_page_shown(uint64_t done, uint64_t total) { return std::min(done + 1, total); }

void forget_stylus_button(std::vector<StylusButton>& buttons, std::optional<size_t>& pressed, size_t row) {
  if (row < buttons.size()) buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(row));
  // After an erase the held index could name another row or lie past the end. It is cleared for an
  // out-of-range row too.
  pressed.reset();
}

}  // namespace tavrin
