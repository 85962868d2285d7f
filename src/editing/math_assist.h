// The hand-drawn "=" that arms the math assist after a finished stroke. Evaluating the
// calculation left of it, 500 ms later, is the idle step's.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/page.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

struct MathTemplateSet;  // the prepared symbol templates of the recogniser

// The result on offer beside an "=".
struct MathSuggestion {
  std::string expression;
  std::string result;
  uint64_t page_id = 0;
  uint64_t first_bar_id = 0;
  uint64_t second_bar_id = 0;
  float x = 0.0f;  // anchor, page units
  float y = 0.0f;
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  float glyph_height = 0.0f;
};

// One per application, part of the UI state.
struct MathAssistState {
  std::optional<MathSuggestion> suggestion;
  uint64_t first_bar_id = 0;
  uint64_t second_bar_id = 0;
  uint64_t page_id = 0;
  std::optional<std::chrono::steady_clock::time_point> due;  // evaluation pending until then
  std::shared_ptr<const MathTemplateSet> templates;          // built at the first evaluation
  bool shown = false;
  std::array<float, 4> hit_rect{0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom, points
  bool enabled = false;
};

inline constexpr std::chrono::milliseconds kEqualsEvaluationDelay{500};

// Ink for the math assist: no text box, no picture, not highlighter, at least one point.
bool is_math_ink(const Stroke& stroke);

// A short flat bar: wider than 0, at least 2.5 times as wide as high, its drawn length at most
// 1.3 times its width.
bool is_straight_horizontal(const Stroke& stroke);

// Called after a stroke was added to the page: drops the result on offer and any pending
// evaluation, then, when the assist is on and the page's last two ink strokes form an "=",
// remembers them and arms the evaluation for now + 500 ms.
void detect_equals_gesture(MathAssistState& state, const Page& page, std::chrono::steady_clock::time_point now);

}  // namespace tavrin
