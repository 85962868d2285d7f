/*
 * Offers a result when two level bars written in a row look like an equals sign. Each finished
 * stroke cancels the previous offer and, if the bars match, sets a due time. Once that time has
 * passed, the evaluation gathers the ink to the left of the bars, has it recognised and computes a
 * suggestion, which a hit on its rectangle then hands out. The stages share only the state object
 * and refer to the bars by id, since the page may change between them.
 */
#include "editing/math_assist.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "math/format.h"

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
  // The first ratio wants a flat box, the second rejects a line that doubles back. A bar 100 wide
  // may be 40 tall and have a path of up to 130. A dot without width fails.
  return w > 0.0f && w >= 2.5f * hh && length <= 1.3f * w;
}

void detect_equals_gesture(MathAssistState& state, const Page& page, std::chrono::steady_clock::time_point now) {
  state.suggestion.reset();
  state.due.reset();
  state.shown = false;
  if (!state.enabled) return;

  const Stroke* s2 = nullptr;
  const Stroke* s1 = nullptr;
  // Walks back from the newest stroke, so `s2` is the later bar and `s1` the one before it;
  // pictures, text and highlighter strokes in between do not count.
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
  // Distance between the vertical centres: the edge sums differ by twice that distance, hence the
  // half.
  const float gap = std::fabs((a[1] + a[3]) - (b[1] + b[3])) / 2.0f;
  // For bars 100 and 80 wide, the overlap must be at least 40, the shorter bar at least half the
  // longer, and the gap between 10 and 100. The negated tests also reject values that are not
  // numbers.
  if (!(overlap >= 0.5f * ws)) return;
  if (!(2.0f * ws >= wl)) return;
  if (!(gap >= 0.1f * wl && gap <= wl)) return;

  state.first_bar_id = s1->id;
  state.second_bar_id = s2->id;
  state.page_id = page.id;
  state.due = now + kEqualsEvaluationDelay;
}

}  // namespace tavrin

namespace tavrin {

namespace {

constexpr size_t kMostTakenStrokes = 80;
constexpr size_t kShortSortLimit = 20;

// Orders by descending right edge, so the stroke nearest the equals sign comes first.
bool right_edge_first(const std::vector<Stroke>& strokes, size_t a, size_t b) {
  return total_less(strokes[b].bbox[2], strokes[a].bbox[2]);
}

const Stroke* find_stroke(const Page& page, uint64_t id) {
  for (const Stroke& s : page.strokes) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace

// Insertion sort for short lists. An index moves only past strictly smaller right edges, so ties
// keep their order just as in the stable sort for long lists.
void sort_strokes_by_x_small(std::vector<size_t>& indices, const std::vector<Stroke>& strokes) {
  for (size_t i = 1; i < indices.size(); ++i) {
    const size_t v = indices[i];
    size_t j = i;
    while (j > 0 && right_edge_first(strokes, v, indices[j - 1])) {
      indices[j] = indices[j - 1];
      --j;
    }
    indices[j] = v;
  }
}

void sort_strokes_by_x(std::vector<size_t>& indices, const std::vector<Stroke>& strokes) {
  std::stable_sort(indices.begin(), indices.end(),
                   [&](size_t a, size_t b) { return right_edge_first(strokes, a, b); });
}

std::vector<float> symbol_heights(const std::vector<MathSymbol>& symbols) {
  std::vector<float> out;
  for (const MathSymbol& s : symbols) {
    const char32_t c = s.ch;
    // Only letters and digits give a usable text height; a flat sign such as a minus would not.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out.push_back(s.max_y - s.min_y);
  }
  return out;
}

bool contains_char(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool run_math_evaluation(MathAssistState& state, const MathEvaluationInputs& in,
                         std::chrono::steady_clock::time_point now) {
  // While the pen is down or the time has not come, `due` stays set and a later call tries again.
  // Past this point it is cleared, so each gesture gets one attempt.
  if (in.stroke_in_progress || !state.due || now < *state.due) return false;
  state.due.reset();
  if (!in.current_page || in.current_page->id != state.page_id || !state.enabled) return false;
  // Prepared on the first evaluation and kept in the state for later ones.
  if (!state.templates) state.templates = std::make_shared<const MathTemplateSet>(prepare_math_templates());
  const Page& page = *in.current_page;
  const Stroke* first = find_stroke(page, state.first_bar_id);
  const Stroke* second = find_stroke(page, state.second_bar_id);
  state.suggestion.reset();
  if (!first || !second) return false;

  const float left = std::fmin(first->bbox[0], second->bbox[0]);
  const float right = std::fmax(first->bbox[2], second->bbox[2]);
  const float top = std::fmin(first->bbox[1], second->bbox[1]);
  const float bottom = std::fmax(first->bbox[3], second->bbox[3]);
  const float s = 1.3f * (right - left);
  const float cy = (top + bottom) / 2.0f;

  std::vector<size_t> candidates;
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    const Stroke& c = page.strokes[i];
    if (!is_math_ink(c) || c.id == first->id || c.id == second->id) continue;
    const float h = c.bbox[3] - c.bbox[1];
    const float ccy = (c.bbox[1] + c.bbox[3]) / 2.0f;
    // The limits scale with the sign. Bars spanning 50 give s = 65: a stroke may be 325 tall, its
    // centre 130 away from the sign's, and its right edge 13 past the sign's left edge.
    if (h <= 5.0f * s && std::fabs(ccy - cy) <= 2.0f * s && c.bbox[2] <= left + 0.2f * s) candidates.push_back(i);
  }
  if (candidates.size() <= kShortSortLimit) {
    sort_strokes_by_x_small(candidates, page.strokes);
  } else {
    sort_strokes_by_x(candidates, page.strokes);
  }
  std::vector<size_t> taken;
  float edge = left;
  for (const size_t i : candidates) {
    const Bbox& b = page.strokes[i].bbox;
    // Moves leftwards from the sign and stops at the first gap wider than 2 * s, here 130. Since
    // right edges only decrease, nothing further on could close that gap.
    if (edge - 2.0f * s > b[2] || taken.size() == kMostTakenStrokes) break;
    taken.push_back(i);
    edge = std::fmin(edge, b[0]);
  }
  if (taken.empty()) return false;
  // Back to page order for the recogniser; the bars are appended afterwards so that they hold the
  // last two indices, which the check on the final symbol relies on.
  std::sort(taken.begin(), taken.end());

  std::vector<InkStroke> ink;
  auto points_of = [](const Stroke& st) {
    InkStroke out;
    for (const auto& p : st.points) out.push_back({p.x, p.y});
    return out;
  };
  for (const size_t i : taken) ink.push_back(points_of(page.strokes[i]));
  ink.push_back(points_of(*first));
  ink.push_back(points_of(*second));

  const auto read = recognize_math(*state.templates, ink);
  if (!read || read->symbols.empty()) return false;
  const MathSymbol& last = read->symbols.back();
  if (last.ch != U'=' || last.strokes != std::vector<size_t>{ink.size() - 2, ink.size() - 1}) return false;
  std::string_view text = read->text;
  if (text.empty() || text.back() != '=') return false;
  text.remove_suffix(1);
  // In a chain only the last part is computed: "2+3=5+1=" loses its final sign, then everything up
  // to the last remaining one, and leaves "5+1".
  if (const size_t eq = text.rfind('='); eq != std::string_view::npos) text = text.substr(eq + 1);

  bool comma = in.german;
  // The separator in the text overrides the language setting, and a comma wins if both occur.
  if (contains_char(text, ',')) {
    comma = true;
  } else if (contains_char(text, '.')) {
    comma = false;
  }
  const auto result = evaluate_expression(text, comma);
  const auto expression = result ? format_result(text, comma) : std::nullopt;
  if (!result || !expression) return false;

  std::vector<float> heights = symbol_heights(read->symbols);
  std::stable_sort(heights.begin(), heights.end(), [](float a, float b) { return total_less(a, b); });
  // The list is sorted, so this is the tallest letter or digit; without any, the width of the sign
  // gives the size.
  float h = heights.empty() ? 1.3f * (right - left) : heights.back();
  h = std::fmax(h, 1.0f);

  state.suggestion = MathSuggestion{*expression, *result,   state.page_id, state.first_bar_id, state.second_bar_id,
                                    right + 0.4f * h, cy,    second->color, h};
  return true;
}

std::optional<MathSuggestion> take_math_suggestion_at(MathAssistState& state, float x, float y) {
  const auto& r = state.hit_rect;
  if (!state.shown || !(x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3])) return std::nullopt;
  state.shown = false;
  std::optional<MathSuggestion> out = std::move(state.suggestion);
  // Moving out of an optional leaves it engaged, so it has to be emptied explicitly.
  state.suggestion.reset();
  return out;
}

void set_math_assist_enabled(MathAssistState& state, bool on) {
  state.enabled = on;
  // Switching off drops a pending evaluation too. Switching on starts nothing by itself; the next
  // detection does.
  if (!on) {
    state.due.reset();
    state.suggestion.reset();
    state.shown = false;
  }
}

}  // namespace tavrin
