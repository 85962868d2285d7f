// The hand-drawn "=" that arms the math assist after a finished stroke, and the evaluation the
// idle step runs 500 ms later: the strokes left of the "=" are chosen, read, evaluated and
// turned into the suggestion on offer. The assist never reports an error: whatever cannot be
// read or evaluated leaves it without a suggestion.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/ink_recognize.h"
#include "math/ink_templates.h"
#include "model/page.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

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

// Stable sorts of stroke indices by the strokes' right edge, largest first (the first for
// short lists).
void sort_strokes_by_x_small(std::vector<size_t>& indices, const std::vector<Stroke>& strokes);
void sort_strokes_by_x(std::vector<size_t>& indices, const std::vector<Stroke>& strokes);

// The heights of the recognised digits and letters, in list order.
std::vector<float> symbol_heights(const std::vector<MathSymbol>& symbols);
bool contains_char(std::string_view text, char c);

// What the evaluation reads of the application besides the state.
struct MathEvaluationInputs {
  const Page* current_page = nullptr;
  bool stroke_in_progress = false;  // a pointer stroke or a pen down on the canvas
  bool german = true;               // the interface language
};

// The idle step's evaluation: waits while a stroke is drawn, runs once when due has passed.
// True when it stored a suggestion (the window is to be redrawn).
bool run_math_evaluation(MathAssistState& state, const MathEvaluationInputs& in,
                         std::chrono::steady_clock::time_point now);

// Takes the suggestion on offer when the screen point (logical points) lies inside its drawn
// rectangle while it is shown; none otherwise.
std::optional<MathSuggestion> take_math_suggestion_at(MathAssistState& state, float x, float y);

// Switching the assist on or off; off drops what is pending or on offer.
void set_math_assist_enabled(MathAssistState& state, bool on);

}  // namespace tavrin
