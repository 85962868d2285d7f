#include "app/text_edit.h"

#include <imgui.h>

#include "base/clock.h"
#include "ui/text_editor.h"

namespace tavrin {

namespace {

// The toolkit's caret is shown 0.8 s and hidden 0.4 s.
constexpr std::chrono::milliseconds kCaretBlinkStep{400};
// Frames the editor is given to take the keyboard without other input.
constexpr uint8_t kFocusFrames = 30;

// The tool bar edits the interface's text settings, the text tool places boxes with its own:
// an opened box shows its settings in the tool bar, and new boxes take the tool bar's.
void keep_text_settings_in_step(AppState& state) {
  UiState& ui = state.ui;
  TextToolSettings& tool = state.editing.text_tool;
  if (state.editing.open_text && state.editing.open_text->editor_flags[0] != 0 && state.editing.open_text->editing) {
    ui.tools.text_size_pt = tool.size_pt;
    ui.tools.font_family = tool.font;
    ui.tools.text_colour = tool.color;
  }
  tool = TextToolSettings{ui.tools.text_size_pt, ui.tools.font_family, ui.tools.text_colour};
}

}  // namespace

void prepare_text_edit(AppState& state) {
  UiState& ui = state.ui;
  keep_text_settings_in_step(state);
  // The editor tells again when it is drawn.
  ui.tools.edit_has_keyboard = false;
  if (!state.editing.open_text) {
    ui.tools.text_edit.reset();
    return;
  }
  OpenTextBox& open = *state.editing.open_text;
  // The editor's first flag marks a box just opened: load it and give it the keyboard.
  if (open.editor_flags[0] != 0 || !ui.tools.text_edit) {
    ui.tools.text_edit = TextEdit{open.text, open.color, false};
    ui.tools.refocus_edit = true;
    open.editor_flags = {0, 0};
  }
}

void draw_text_edit(AppState& state, float pixels_per_point) {
  UiState& ui = state.ui;
  if (!state.editing.open_text || !ui.tools.text_edit) return;
  OpenTextBox& open = *state.editing.open_text;
  if (!ui.frame.view_transform || open.page_id != state.notebook.document.current_page().id) return;
  const ui::TextEditorPlace place = ui::text_editor_place(*ui.tools.text_edit, open.origin, open.axis_x, open.axis_y,
                                                          *ui.frame.view_transform, pixels_per_point,
                                                          static_cast<uint8_t>(state.settings.paper_theme),
                                                          state.settings.adapt_ink_colors);
  if (ui::draw_text_box_editor(ui, place)) state.editing.finish_text_edit = true;
  // The field takes the keyboard in a later frame (after a click has ended), for a few frames at
  // most; its caret blinks while it has it.
  uint8_t& focus_frames = open.editor_flags[1];
  if (!ui.tools.refocus_edit) {
    focus_frames = 0;
  } else if (focus_frames < kFocusFrames) {
    ++focus_frames;
    state.window->request_redraw();
  } else if (ImGui::GetIO().WantTextInput) {
    const Instant blink = system_monotonic_clock().now() + kCaretBlinkStep;
    if (!state.redraw_at || blink < *state.redraw_at) state.redraw_at = blink;
  }
}

void take_text_edit(AppState& state) {
  if (!state.editing.open_text || !state.ui.tools.text_edit) return;
  state.editing.open_text->text = state.ui.tools.text_edit->box;
  state.editing.open_text->color = state.ui.tools.text_edit->colour;
}

}  // namespace tavrin
