// The text box editor: the text field that floats over a text box while it is typed or changed
// with the text tool, in the box's font, size and colour, so the typed text shows where the box
// is. `text_editor_place` works out where and how large it is (headless); `draw_text_box_editor`
// draws it and edits the UI state's text edit in place.
#pragma once

#include <optional>

#include "interface/colours.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

struct TextEditorPlace {
  Vec2 top_left;       // points
  float width = 8.0f;  // w, points
  float font_px = 2.0f;
  Rgba8 colour;        // premultiplied
};

// The editor of a box whose top-left corner is `origin` (page units) with axes u and v, seen
// through the view transform on a display of `pixels_per_point`.
TextEditorPlace text_editor_place(const TextEdit& edit, Vec2 origin, Vec2 axis_x, Vec2 axis_y,
                                  const ViewTransform& view, float pixels_per_point, uint8_t paper_theme,
                                  bool adapt_ink_colors);

// Draws the field over the box and edits `ui.tools.text_edit` (a frame in progress is needed). Takes
// the keyboard focus when `ui.tools.refocus_edit` is set (and clears it once the field has it, as
// `ui.tools.edit_has_keyboard` tells). True when Escape was pressed in this frame: the text stays
// as typed and the caller finishes the edit.
bool draw_text_box_editor(UiState& ui, const TextEditorPlace& place);

}  // namespace tavrin::ui
