#include "editing/math_assist.h"

#include <cmath>

namespace tavrin {

bool is_math_ink(const Stroke& s) {
  return !s.text && !s.image && s.tool != StrokeTool::Highlighter && !s.points.empty();
}

bool is_straight_horizontal(const Stroke& s) {
  const float w = s.bbox[2] - s.bbox[0];
  const float hh = s.bbox[3] - s.bbox[1];
  float length = 0.0f;
  for (size_t i = 1; i < s.points.size(); ++i) {
    length += std::hypot(s.points[i].x - s.points[i - 1].x, s.points[i].y - s.points[i - 1].y);
  }
  return w > 0.0f && w >= 2.5f * hh && length <= 1.3f * w;
}

void detect_equals_gesture(MathAssistState& state, const Page& page, std::chrono::steady_clock::time_point now) {
  state.suggestion.reset();
  state.due.reset();
  state.shown = false;
  if (!state.enabled) return;

  const Stroke* s2 = nullptr;
  const Stroke* s1 = nullptr;
  for (size_t i = page.strokes.size(); i-- > 0;) {
    const Stroke& s = page.strokes[i];
    if (!is_math_ink(s)) continue;
    if (!s2) {
      s2 = &s;
    } else {
      s1 = &s;
      break;
    }
  }
  if (!s1 || !s2) return;
  if (!is_straight_horizontal(*s1) || !is_straight_horizontal(*s2)) return;

  const Bbox& a = s1->bbox;
  const Bbox& b = s2->bbox;
  const float w1 = a[2] - a[0];
  const float w2 = b[2] - b[0];
  const float ws = std::fmin(w1, w2);
  const float wl = std::fmax(w1, w2);
  const float overlap = std::fmin(a[2], b[2]) - std::fmax(a[0], b[0]);
  const float gap = std::fabs((a[1] + a[3]) - (b[1] + b[3])) / 2.0f;
  if (!(overlap >= 0.5f * ws)) return;
  if (!(2.0f * ws >= wl)) return;
  if (!(gap >= 0.1f * wl && gap <= wl)) return;

  state.first_bar_id = s1->id;
  state.second_bar_id = s2->id;
  state.page_id = page.id;
  state.due = now + kEqualsEvaluationDelay;
}

}  // namespace tavrin
