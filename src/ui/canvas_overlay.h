// Everything of the interface tied to positions on the pages, drawn before the tool bar and the
// panels: the lines between pages and the page scrollbar of a continuous notebook, the comment
// markers with the open comment and the editor, the make-space band, the ruler, the place of the
// text box editor, the math result label, the select tool's painting and the canvas context menu,
// and the row of the other devices present in the notebook.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "editing/make_space.h"
#include "editing/math_assist.h"
#include "interface/action.h"
#include "interface/selection_overlay.h"
#include "interface/ui_state.h"
#include "model/document.h"

namespace tavrin::ui {

// What the overlays read besides the UI state.
struct OverlayInputs {
  const Document& document;
  std::vector<OverlayShape> selection;      // the select tool's rubber band, box and handles
  std::optional<MakeSpaceDrag> make_space;  // a make-space drag in progress
  std::optional<uint64_t> now_secs;         // the wall clock, for the age of comments
  // The text box editor, hosted while `UiState.text_edit` is set; none draws nothing there.
  std::function<void(UiState&)> text_editor;
  // The math assist's offer, drawn beside its "="; none draws no label.
  MathAssistState* math_assist = nullptr;
  // The continuous layout's stack is drawn with lines and a scrollbar.
  bool continuous = false;
  // The settings the page lines and the scrollbar follow.
  SidebarSide sidebar_side = SidebarSide::Left;
  PaperTheme paper_theme = PaperTheme::White;
};

// The overlays of one frame, in their order. Needs a toolkit frame in progress.
void draw_overlays(UiState& ui, ActionList& actions, const OverlayInputs& in);

// Paints the shapes (interface points) in order, on a window of its own in the foreground layer
// that takes no input; nothing is drawn for an empty list.
void draw_canvas_overlay(std::span<const OverlayShape> shapes);

}  // namespace tavrin::ui
