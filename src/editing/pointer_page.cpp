/*
 * Finds the page under the pointer by turning the window point into page coordinates, looking it
 * up in the page stack laid out around the current page, and asking the switcher to go there
 * unless a selection handle is being pressed.
 */
#include "editing/pointer_page.h"

#include <algorithm>
#include <vector>

namespace tavrin {

void update_pointer_hover(const PointerHoverState& state, PageSwitcher& switcher, float x, float y) {
  if (!state.continuous_layout) return;
  const Document& doc = state.doc;
  if (doc.pages.empty()) return;

  const PageStack stack = layout_pages(page_size_runs(doc), doc.current);

  const Viewport& v = state.view;
  const float s = screen_scale(v);
  Vec2 p{0.0f, 0.0f};
  // With a scale near zero the division would give useless values, so the point stays at the
  // origin.
  if (s >= 1e-6f) p = Vec2{(x - v.origin.x) / s - v.scroll.x, (y - v.origin.y) / s - v.scroll.y};

  // The tops grow down the list: the candidate is the last page whose top is at most y.
  const size_t above = stack_pages_above(stack, p.y);
  if (above == 0) return;
  const size_t index = above - 1;
  const Vec2 top_left = stack_offset(stack, index);
  const Vec2 size = stack_size(stack, index);
  const float dx = p.x - top_left.x;
  const bool on_page = p.y <= top_left.y + size.y && 0.0f <= dx && dx <= size.x;
  if (!on_page || index == doc.current) return;

  // A handle can overlap a neighbouring page, and switching there would clear the selection that
  // the press is meant to turn or scale.
  if (state.tool == Tool::Select && !state.selection.ids.empty()) {
    const SelectionHit hit = hit_test_selection(state.selection.ids, doc.current_page().strokes, v, x, y, state.ui_scale);
    if (hit.is<SelectionHit::Rotate>() || hit.is<SelectionHit::Scale>()) return;
  }
  switcher.go_to_page(index, true);
}

}  // namespace tavrin
