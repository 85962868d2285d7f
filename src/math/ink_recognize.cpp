/*
 * Turns pen strokes into a line of maths text and a list of recognised symbols. recognize_math
 * drives a Recogniser: strokes are measured and sorted into kinds, grouped in drawing order and
 * classified, then stray brackets and pairs are repaired on the finished symbol list. Fractions
 * and roots are folded into composites one at a time, innermost first as far as width tells, and
 * the remaining row is written out left to right. Nearly all distance limits are fractions of the
 * height h, so measuring has to come first. Coordinates grow downwards, so a smaller y is higher
 * on the page.
 */
#include "math/ink_recognize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "base/floats.h"
#include "base/text.h"

namespace tavrin {

namespace {

// kBar and kDot are provisional: a bar ends up as a minus, half of "=" or a fraction line, and a
// dot as a decimal comma, a product dot or half of ":". Position relative to other symbols decides
// later.
constexpr char32_t kBar = 0x2014;
constexpr char32_t kDot = 0x2022;
constexpr char32_t kRoot = 0x221A;

// Hook is a root sign drawn without its overline; it waits for a Bar as the next stroke.
enum class StrokeKind { Bar, Dot, RadicalSign, Hook, Plain };

struct InkSymbol {
  // Indexes into the input strokes, kept through merging and folding.
  std::vector<size_t> strokes;
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
  char32_t ch = '?';
  bool composite = false;
  std::string text;              // composite only
  std::vector<InkSymbol> parts;  // composite only
  // Set only when the strokes themselves showed a root sign, which also fills overline_x.
  // build_one needs that edge, so a kRoot character without this flag is not folded.
  bool is_radical = false;
  // Left end of the overline; symbols centred from about here to the right edge count as being
  // under the root.
  float overline_x = 0.0f;

  float cx() const { return (min_x + max_x) / 2.0f; }
  float cy() const { return (min_y + max_y) / 2.0f; }
  float width() const { return max_x - min_x; }
  void take_box(const InkSymbol& o) {
    min_x = fmin_nan(min_x, o.min_x);
    min_y = fmin_nan(min_y, o.min_y);
    max_x = fmax_nan(max_x, o.max_x);
    max_y = fmax_nan(max_y, o.max_y);
  }
};

bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gives list indexes from left to right and leaves the list itself in place; equal left edges keep
// their list order.
std::vector<size_t> order_by_min_x(const std::vector<InkSymbol>& list) {
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total_less(list[a].min_x, list[b].min_x); });
  return order;
}

// Holds references only, so the templates and strokes must outlive it. boxes, kinds and radical_x
// run parallel to strokes, one entry for each.
struct Recogniser {
  const MathTemplateSet& templates;
  const std::vector<InkStroke>& strokes;
  std::vector<StrokeBox> boxes;
  std::vector<StrokeKind> kinds;
  std::vector<float> radical_x;
  float h = 0.001f;

  float bw(size_t i) const { return boxes[i].max_x - boxes[i].min_x; }
  float bh(size_t i) const { return boxes[i].max_y - boxes[i].min_y; }

  void measure() {
    std::vector<float> heights;
    for (size_t i = 0; i < strokes.size(); ++i) {
      boxes.push_back(stroke_box(strokes[i]));
      if (!boxes[i].is_bar) heights.push_back(bh(i));
    }
    // Input made only of bars, such as a lone "=", has no useful heights, so the longer side of
    // each stroke sets the scale.
    if (heights.empty()) {
      for (size_t i = 0; i < strokes.size(); ++i) heights.push_back(fmax_nan(bw(i), bh(i)));
    }
    std::stable_sort(heights.begin(), heights.end(), [](float a, float b) { return total_less(a, b); });
    // Taking the entry two thirds up the sorted heights keeps small marks from shrinking the
    // scale: for 2, 30, 30, 32, 35, 60 the index is 4 and h becomes 35. With one entry the index
    // is 0.
    const float v = heights[(2 * heights.size()) / 3];
    h = std::isnan(v) || v < 0.001f ? 0.001f : v;
    for (size_t i = 0; i < strokes.size(); ++i) {
      const StrokeBox& b = boxes[i];
      const InkStroke& s = strokes[i];
      radical_x.push_back(0.0f);
      // Tested before is_bar, so a very short dash counts as a dot. With h at 40, both sides must
      // be under 8.
      if (0.2f * h > fmax_nan(bw(i), bh(i))) {
        kinds.push_back(StrokeKind::Dot);
      } else if (b.is_bar) {
        kinds.push_back(StrokeKind::Bar);
      } else if (const auto rx = detect_radical(s)) {
        kinds.push_back(StrokeKind::RadicalSign);
        radical_x[i] = *rx;
      } else if (bh(i) > 0.0f && s.back().y <= b.min_y + 0.15f * bh(i) && s.back().x >= b.max_x - 0.15f * bw(i) &&
                 radical_vertex(s, s.size() - 1, bh(i))) {
        kinds.push_back(StrokeKind::Hook);
      } else {
        kinds.push_back(StrokeKind::Plain);
      }
    }
  }

  bool group_has(const std::vector<size_t>& g, StrokeKind k) const {
    return std::any_of(g.begin(), g.end(), [&](size_t i) { return kinds[i] == k; });
  }

  // Decides whether stroke c continues the non-empty group g. The kinds settle most cases: dots
  // and complete root signs stay alone, and a hook takes one bar and nothing else.
  bool joins(const std::vector<size_t>& g, size_t c) const {
    StrokeBox gb = boxes[g[0]];
    for (const size_t i : g) {
      gb.min_x = fmin_nan(gb.min_x, boxes[i].min_x);
      gb.min_y = fmin_nan(gb.min_y, boxes[i].min_y);
      gb.max_x = fmax_nan(gb.max_x, boxes[i].max_x);
      gb.max_y = fmax_nan(gb.max_y, boxes[i].max_y);
    }
    const float gw = gb.max_x - gb.min_x, gh = gb.max_y - gb.min_y;
    const StrokeBox& cb = boxes[c];
    const StrokeKind ck = kinds[c];
    if (ck == StrokeKind::Dot || group_has(g, StrokeKind::Dot)) return false;
    if (ck == StrokeKind::RadicalSign || group_has(g, StrokeKind::RadicalSign)) return false;
    if (g.size() == 1 && kinds[g[0]] == StrokeKind::Hook) {
      const StrokeBox& hook = boxes[g[0]];
      // The overline must start near the hook's right edge and level with its top, both within 0.3
      // h.
      return ck == StrokeKind::Bar && std::fabs(cb.min_x - hook.max_x) <= 0.3f * h &&
             std::fabs((cb.min_y + cb.max_y) / 2.0f - hook.min_y) <= 0.3f * h;
    }
    if (ck == StrokeKind::Hook || group_has(g, StrokeKind::Hook)) return false;
    const bool plain = group_has(g, StrokeKind::Plain);
    if (plain && ck == StrokeKind::Plain) {
      // The group box is widened by 0.1 h on each side, so a small gap is forgiven. With h at 100,
      // a group spanning 0 to 50 and a stroke from 45 to 65 overlap by 15, well over 30% of the
      // narrower width, 6.
      const float m = 0.1f * h;
      const float ox = std::fmin(cb.max_x, gb.max_x + m) - std::fmax(cb.min_x, gb.min_x - m);
      const float oy = std::fmin(cb.max_y, gb.max_y + m) - std::fmax(cb.min_y, gb.min_y - m);
      return ox > 0.0f && ox >= 0.3f * std::fmin(cb.max_x - cb.min_x, gw) && oy > 0.0f;
    }
    if (plain && ck == StrokeKind::Bar) {
      // Length and height limits keep a fraction line or minus from being swallowed: the bar may
      // be at most 1.5 times the group's larger side, must not lie in its lowest fifth or below,
      // and has to come close to a stroke.
      return cb.max_x - cb.min_x <= 1.5f * std::fmax(gw, gh) && (cb.min_y + cb.max_y) / 2.0f <= gb.min_y + 0.8f * gh &&
             any_strokes_close(g, c, strokes, h);
    }
    // Two bars stay separate here; pairs joins them into "=" once all symbols are known.
    if (ck == StrokeKind::Bar) return false;
    // Only bars so far, c is plain.
    if (!(gw <= 1.5f * std::fmax(cb.max_x - cb.min_x, cb.max_y - cb.min_y))) return false;
    bool close = false;
    for (const size_t i : g) {
      if (min_stroke_set_distance(strokes[i], strokes[c]) < 0.12f * h) {
        close = true;
        break;
      }
    }
    return close && !bar_over(boxes, g[0], gb.min_x, gb.min_y, gb.max_x, gb.max_y, h);
  }

  // Expects exactly two strokes. One is a bar, the other upright and nearly straight: at least 1.5
  // times as tall as wide and at most 15% longer than its box diagonal. Each must cross the other
  // in its middle 60%, so for an upright from 0 to 100 the bar's centre lies between 20 and 80.
  bool is_plus(const std::vector<size_t>& g) const {
    const size_t bar = boxes[g[0]].is_bar ? g[0] : g[1];
    const size_t other = bar == g[0] ? g[1] : g[0];
    if (!boxes[bar].is_bar || boxes[other].is_bar) return false;
    const float W = bw(other), H = bh(other);
    if (!(H >= 1.5f * W) || !(path_length(strokes[other]) <= 1.15f * std::sqrt(W * W + H * H))) return false;
    if (!(min_stroke_set_distance(strokes[bar], strokes[other]) <= 0.1f * H)) return false;
    const float bcy = (boxes[bar].min_y + boxes[bar].max_y) / 2.0f;
    if (!(boxes[other].min_y + 0.2f * H < bcy && bcy < boxes[other].max_y - 0.2f * H)) return false;
    const float ocx = (boxes[other].min_x + boxes[other].max_x) / 2.0f;
    const float wb = bw(bar);
    return boxes[bar].min_x + 0.2f * wb < ocx && ocx < boxes[bar].max_x - 0.2f * wb;
  }

  std::vector<InkStroke> group_points(const std::vector<size_t>& g) const {
    std::vector<InkStroke> out;
    for (const size_t i : g) out.push_back(strokes[i]);
    return out;
  }

  char32_t match(const std::vector<size_t>& g) const {
    const auto cloud = cloud_features(group_points(g));
    if (!cloud) return '?';
    bool have = false;
    float best = 0.0f;
    char32_t ch = '?';
    for (const TemplateCloud& t : templates.clouds) {
      // Each stroke of difference in count costs 15%: two strokes against a one-stroke template
      // turn a distance of 2.0 into 2.3. The running best is divided by the same factor before it
      // is passed on, which keeps both on one scale.
      const float f = 1.0f + 0.15f * std::fabs(static_cast<float>(g.size()) - static_cast<float>(t.strokes));
      const float b = have ? best : FLT_MAX;
      const float d = cloud_distance(cloud->data(), kCloudPoints, t.cloud.data(), kCloudPoints, b / f) * f;
      if (d < b) {
        best = d;
        ch = t.ch;
        have = true;
      }
    }
    // A best distance above 3 is treated as no match at all.
    return have && best <= 3.0f ? ch : U'?';
  }

  InkSymbol classify(const std::vector<size_t>& g) const {
    InkSymbol s;
    s.strokes = g;
    s.min_x = s.min_y = s.max_x = s.max_y = NAN;
    for (const size_t i : g) {
      s.min_x = fmin_nan(s.min_x, boxes[i].min_x);
      s.min_y = fmin_nan(s.min_y, boxes[i].min_y);
      s.max_x = fmax_nan(s.max_x, boxes[i].max_x);
      s.max_y = fmax_nan(s.max_y, boxes[i].max_y);
    }
    // Hooks do not join an existing group, so a hook can only be g[0] and its partner g[1] is the
    // overline. A hook left alone falls through to template matching.
    if (g.size() == 2 && kinds[g[0]] == StrokeKind::Hook) {
      s.ch = kRoot;
      s.is_radical = true;
      s.overline_x = boxes[g[1]].min_x;
    } else if (g.size() == 1 && kinds[g[0]] == StrokeKind::RadicalSign) {
      s.ch = kRoot;
      s.is_radical = true;
      s.overline_x = radical_x[g[0]];
    } else if (g.size() == 1 && kinds[g[0]] == StrokeKind::Bar) {
      s.ch = kBar;
    } else if (g.size() == 1 && kinds[g[0]] == StrokeKind::Dot) {
      s.ch = kDot;
    } else if (g.size() == 2 && is_plus(g)) {
      s.ch = '+';
    } else {
      s.ch = match(g);
    }
    return s;
  }

  // Needs at least one stroke. Only the latest group is offered each stroke, so a stroke added to
  // an earlier symbol after another was begun starts a group of its own.
  std::vector<InkSymbol> symbols() const {
    std::vector<std::vector<size_t>> groups{{0}};
    for (size_t c = 1; c < strokes.size(); ++c) {
      if (joins(groups.back(), c)) {
        groups.back().push_back(c);
      } else {
        groups.push_back({c});
      }
    }
    std::vector<InkSymbol> out;
    for (const auto& g : groups) out.push_back(classify(g));
    return out;
  }

  // Turns at most one "1" into the missing bracket. Candidates are positions in the left-to-right
  // order, not list indexes. The smallest ratio under 1.5 wins, and the earlier candidate keeps a
  // tie.
  void repair_bracket(const std::vector<size_t>& candidates, char32_t target, const std::vector<size_t>& order,
                      std::vector<bool>& used, std::vector<InkSymbol>& list) const {
    bool have = false;
    float best = 0.0f;
    size_t winner = 0;
    for (const size_t c : candidates) {
      if (used[c] || list[order[c]].ch != '1') continue;
      // A "1" directly before a digit is more likely part of a number than a closing bracket; the
      // next check mirrors this for an opening one.
      if (target == ')' && c + 1 < order.size() && ascii_digit(list[order[c + 1]].ch)) continue;
      if (target == '(' && c > 0 && ascii_digit(list[order[c - 1]].ch)) continue;
      std::vector<InkStroke> g;
      for (const size_t i : list[order[c]].strokes) g.push_back(strokes[i]);
      const float r = distance_ratio_to_one(g, target, templates);
      if (r < 1.5f && (!have || r < best)) {
        have = true;
        best = r;
        winner = c;
      }
    }
    if (have) {
      used[winner] = true;
      list[order[winner]].ch = target;
    }
  }

  void brackets(std::vector<InkSymbol>& list) const {
    const std::vector<size_t> order = order_by_min_x(list);
    std::vector<bool> used(order.size(), false);
    std::vector<size_t> stack, unmatched;
    for (size_t p = 0; p < order.size(); ++p) {
      if (list[order[p]].ch == '(') {
        stack.push_back(p);
      } else if (list[order[p]].ch == ')') {
        if (!stack.empty()) {
          stack.pop_back();
        } else {
          unmatched.push_back(p);
        }
      }
    }
    // The rightmost open bracket is served first, so inner brackets get their partner before outer
    // ones. Only symbols to its right are candidates.
    for (size_t k = stack.size(); k-- > 0;) {
      std::vector<size_t> cand;
      for (size_t c = stack[k] + 1; c < order.size(); ++c) cand.push_back(c);
      repair_bracket(cand, ')', order, used, list);
    }
    for (const size_t p : unmatched) {
      std::vector<size_t> cand;
      for (size_t c = 0; c < p; ++c) cand.push_back(c);
      repair_bracket(cand, '(', order, used, list);
    }
  }

  void pairs(std::vector<InkSymbol>& list) const {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].ch != kDot && list[i].ch != kBar) continue;
      for (size_t j = 0; j < list.size(); ++j) {
        if (j == i || list[j].ch != list[i].ch) continue;
        const InkSymbol& a = list[i];
        const InkSymbol& b = list[j];
        const float dy = std::fabs(a.cy() - b.cy());
        bool pass;
        if (a.ch == kDot) {
          // With h at 40, the dots must be more than 6 and less than 40 apart in height, and less
          // than 12 apart sideways.
          pass = h > dy && dy > 0.15f * h && std::fabs(a.cx() - b.cx()) < 0.3f * h;
        } else {
          const float shorter = std::fmin(a.width(), b.width()), longer = std::fmax(a.width(), b.width());
          // The overlap of at least half the shorter bar and the limit of twice its length keep a
          // long fraction line from pairing with a short minus near it.
          pass = 0.7f * h > dy && std::fmin(a.max_x, b.max_x) - std::fmax(a.min_x, b.min_x) >= 0.5f * shorter &&
                 2.0f * shorter >= longer;
        }
        if (!pass) continue;
        // Built apart from the list because a and b refer to elements that are overwritten and
        // erased below.
        InkSymbol merged;
        merged.strokes = a.strokes;
        merged.strokes.insert(merged.strokes.end(), b.strokes.begin(), b.strokes.end());
        merged.min_x = a.min_x, merged.min_y = a.min_y, merged.max_x = a.max_x, merged.max_y = a.max_y;
        merged.take_box(b);
        merged.ch = a.ch == kDot ? U':' : U'=';
        const size_t keep = std::min(i, j), drop = std::max(i, j);
        list[keep] = std::move(merged);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(drop));
        break;
      }
    }
  }

  // Folds one fraction or root and returns true, or returns false when nothing fits. It stops
  // after one because the erasing makes the candidate indexes stale. Every fold shortens the list
  // and composites are no candidates, so repeated calls come to an end.
  bool build_one(std::vector<InkSymbol>& list) const {
    std::vector<size_t> cand;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].composite && (list[i].ch == kBar || list[i].ch == kRoot)) cand.push_back(i);
    }
    // Narrow bars and roots go first, so a small fraction is already one symbol when the wider
    // line around it is tried.
    std::stable_sort(cand.begin(), cand.end(), [&](size_t a, size_t b) { return total_less(list[a].width(), list[b].width()); });
    for (const size_t c : cand) {
      const InkSymbol& s = list[c];
      std::vector<size_t> first, second;
      if (s.ch == kBar) {
        const float cy = s.cy();
        for (size_t k = 0; k < list.size(); ++k) {
          if (k == c) continue;
          const float kx = list[k].cx();
          if (!(kx >= s.min_x - 0.25f * h && kx <= s.max_x + 0.25f * h)) continue;
          // With h at 40 and the bar at y 100, a symbol is above if its bottom edge lies past 40
          // and up to 104, and below if its top edge lies from 96 to just under 160.
          if (cy - 1.5f * h < list[k].max_y && list[k].max_y <= cy + 0.1f * h) {
            first.push_back(k);
          } else if (cy - 0.1f * h <= list[k].min_y && list[k].min_y < cy + 1.5f * h) {
            second.push_back(k);
          }
        }
        // A bar lacking either side is left alone and later written as a minus.
        if (first.empty() || second.empty()) continue;
      } else {
        if (!s.is_radical) continue;
        for (size_t k = 0; k < list.size(); ++k) {
          if (k == c) continue;
          const float kx = list[k].cx(), ky = list[k].cy();
          if (s.overline_x - 0.1f * h <= kx && kx <= s.max_x + 0.1f * h && s.min_y < ky && ky < s.max_y + 0.2f * h) {
            first.push_back(k);
          }
        }
        if (first.empty()) continue;
      }
      auto pick = [&](const std::vector<size_t>& idx) {
        std::vector<InkSymbol> out;
        for (const size_t k : idx) out.push_back(list[k]);
        return out;
      };
      const std::vector<InkSymbol> upper = pick(first), lower = pick(second);
      InkSymbol comp = s;
      comp.composite = true;
      if (s.ch == kBar) {
        comp.ch = '/';
        // The outer brackets keep the fraction one unit, so a raised 2 after it gives
        // "((1)/(2))^(2)" and applies to the whole.
        comp.text = "((" + compose(upper) + ")/(" + compose(lower) + "))";
      } else {
        comp.text = "\xE2\x88\x9A(" + compose(upper) + ")";
      }
      comp.strokes.clear();
      for (const auto* part_list : {&upper, &lower}) {
        for (const InkSymbol& p : *part_list) {
          comp.take_box(p);
          comp.strokes.insert(comp.strokes.end(), p.strokes.begin(), p.strokes.end());
          comp.parts.push_back(p);
        }
      }
      comp.strokes.insert(comp.strokes.end(), s.strokes.begin(), s.strokes.end());
      // The line or root sign joins the parts as a plain symbol, so flatten reports it too. s
      // refers into list and must be copied before the erasing below.
      InkSymbol own = s;
      if (s.ch == kBar) own.ch = '/';
      comp.parts.push_back(own);
      std::vector<size_t> gone = first;
      gone.insert(gone.end(), second.begin(), second.end());
      gone.push_back(c);
      std::sort(gone.begin(), gone.end());
      // Erasing from the highest index down leaves the lower ones valid, including gone[0], where
      // the composite goes in.
      for (size_t k = gone.size(); k-- > 0;) list.erase(list.begin() + static_cast<std::ptrdiff_t>(gone[k]));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(gone[0]), std::move(comp));
      return true;
    }
    return false;
  }

  std::string compose(const std::vector<InkSymbol>& list) const {
    std::string out;
    const std::vector<size_t> order = order_by_min_x(list);
    // open is the symbol that began the current exponent, base the last one on the line that can
    // carry an exponent. Both point into list, which must not change meanwhile.
    const InkSymbol* open = nullptr;
    const InkSymbol* base = nullptr;
    // Tells whether c stands as an exponent of s. With h at 40 and s from y 60 to 100, c must end
    // above 82 and be centred above 74. A bar has to sit higher, ending above 76 and centred above
    // 64, so an ordinary minus at mid-height stays on the line.
    auto raised = [&](const InkSymbol& c, const InkSymbol& s) {
      const float k1 = c.ch == kBar ? 0.6f : 0.45f;
      const float k2 = c.ch == kBar ? 0.1f : 0.35f;
      return s.max_y - k1 * h > c.max_y && s.min_y + k2 * (s.max_y - s.min_y) > c.cy();
    };
    for (size_t n = 0; n < order.size(); ++n) {
      const InkSymbol& c = list[order[n]];
      bool closed = false;
      if (open) {
        // The exponent goes on while symbols are centred above the bottom of its first one or are
        // raised over the base themselves; "=" ends it regardless.
        const bool stays = c.ch != '=' && (open->max_y > c.cy() || (base && raised(c, *base)));
        if (!stays) {
          out += ")";
          open = nullptr;
          closed = true;
        }
      }
      if (!open && !closed && base) {
        const bool eligible = c.composite || ascii_letter(c.ch) || ascii_digit(c.ch) || c.ch == '(' || c.ch == ')' ||
                              c.ch == kBar;
        if (eligible && raised(c, *base)) {
          out += "^(";
          open = &c;
        }
      }
      // Read from the text written so far, so a bracket just opened or closed also counts as no
      // digit.
      const bool prev_digit = !out.empty() && ascii_digit(static_cast<char32_t>(out.back()));
      const bool next_digit =
          n + 1 < order.size() && !list[order[n + 1]].composite && ascii_digit(list[order[n + 1]].ch);
      if (c.composite) {
        out += c.text;
      } else if (c.ch == 'x') {
        // Between two digits the letter is taken as a times sign: "2x3" becomes "2·3", while "2x"
        // keeps its letter.
        out += prev_digit && next_digit ? "\xC2\xB7" : "x";
      } else if (c.ch == kBar) {
        out += "-";
      } else if (c.ch == kDot) {
        // Between digits, a dot in the lowest 30% of the base is a decimal comma: for a digit from
        // y 60 to 100, its centre must be below 88.
        const bool decimal_comma =
            base && prev_digit && next_digit && c.cy() > base->min_y + 0.7f * (base->max_y - base->min_y);
        out += decimal_comma ? "," : "\xC2\xB7";
      } else {
        utf8_append(out, c.ch);
      }
      // The base stays fixed while an exponent is open, so its later symbols are still compared
      // with the symbol that carries it.
      if (!open && (c.composite || c.ch == ')' || ascii_letter(c.ch) || ascii_digit(c.ch))) base = &c;
    }
    if (open) out += ")";
    return out;
  }

  // Composites are replaced by their parts at every level; only plain symbols reach the result.
  static void flatten(const InkSymbol& s, std::vector<MathSymbol>& out) {
    if (!s.composite) {
      out.push_back({s.strokes, s.min_x, s.min_y, s.max_x, s.max_y, s.ch});
      return;
    }
    for (const InkSymbol& p : s.parts) flatten(p, out);
  }
};

}  // namespace

std::optional<MathRecognition> recognize_math(const MathTemplateSet& templates, const std::vector<InkStroke>& strokes) {
  if (strokes.empty()) return std::nullopt;
  // Later steps read the first group and the last point of a stroke without checking, so empty
  // input has to stop here.
  for (const InkStroke& s : strokes) {
    if (s.empty()) return std::nullopt;
  }
  Recogniser r{templates, strokes, {}, {}, {}, 0.001f};
  r.measure();
  std::vector<InkSymbol> list = r.symbols();
  // Brackets and pairs must be settled before folding, because build_one writes the text of its
  // parts at once and hides them from later steps.
  r.brackets(list);
  r.pairs(list);
  while (r.build_one(list)) {
  }
  MathRecognition out;
  out.text = r.compose(list);
  for (const InkSymbol& s : list) Recogniser::flatten(s, out.symbols);
  std::stable_sort(out.symbols.begin(), out.symbols.end(),
                   [](const MathSymbol& a, const MathSymbol& b) { return total_less(a.min_x, b.min_x); });
  return out;
}

}  // namespace tavrin
