/*
 * Fills the frame's drawing slots with the panels and dialogs that belong in them. Building the
 * record draws nothing: each slot holds a lambda that does its work when the frame calls it. What
 * a lambda needs beyond its arguments it reads from the application state at that moment, so a
 * changed setting shows at the next call without a rebuild. The state is captured by reference and
 * must outlive the record.
 */
#include "app/frame_bodies.h"

#include "app/overlay_inputs.h"
#include "app/text_edit.h"
#include "ui/pdf_drop_dialog.h"
#include "ui/file_browser_body.h"
#include "ui/more_popover.h"
#include "ui/page_damage_dialog.h"
#include "app/text_layout.h"
#include "ui/stamps_panel.h"
#include "ui/library_panel.h"
#include "ui/pages_panel.h"
#include "ui/search_panel.h"
#include "ui/share_window.h"
#include "ui/update_centre.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  ui::FrameBodies bodies;

  // Canvas overlays.
  bodies.overlays = [&state](UiState& ui, ActionList& actions, const ui::FrameInputs& frame) {
    ui::OverlayInputs in = overlay_inputs(state);
    // Taken from the inputs of the frame being drawn, not from the state's own page_form, so the
    // overlays follow the layout this frame was given.
    in.continuous = frame.page_form.continuous_layout;
    // Captures the state, not the local `in`. The scale factor is read at each draw, so a change
    // of scale is picked up; the window must exist by then.
    in.text_editor = [&state](UiState&) { draw_text_edit(state, static_cast<float>(state.window->scale_factor())); };
    in.math_assist = &state.editing.math_assist;
    ui::draw_overlays(ui, actions, in);
  };

  // Stamps panel.
  bodies.stamps_panel = [&state](UiState& ui, ActionList& actions, bool& close_request) {
    ui::stamps_panel(ui, thumbnail_look(state.settings), actions, close_request, app_text_layouter());
  };

  // Further-functions area (status corner and popover).
  bodies.more_popover = [&state](UiState& ui, ActionList& actions, const ui::FrameInputs& in) {
    ui::save_status_indicator(ui, state.settings, actions, in);
  };

  // Pages panel.
  bodies.pages_panel = [&state](UiState& ui, ActionList& actions, const ui::FrameInputs& in) {
    ui::pages_panel(in.document, ui, thumbnail_look(state.settings), actions, app_text_layouter());
  };

  // Windows: search, library, file browser, page damage, update centre.
  bodies.windows.search = [](float width, UiState& ui, ActionList& actions) { ui::search_panel(width, ui, actions); };
  bodies.windows.file_browser = [](float width, const FileBrowserTexts& texts, UiState& ui) {
    return ui::file_browser_body(width, texts, ui);
  };
  bodies.windows.list_directory = [](UiState& ui, const std::filesystem::path& dir) {
    // Without an open file browser there is no record to list into, and the call does nothing.
    if (ui.windows.file_browser) list_directory(*ui.windows.file_browser, dir);
  };
  bodies.windows.page_damage = [](float width, const PageLoadError& damage, ActionList& actions) {
    (void)ui::page_load_error_dialog(width, damage, actions);
  };
  bodies.windows.library = [](float width, UiState& ui, ActionList& actions) { ui::library_panel(ui, width, actions); };
  bodies.windows.pdf_drop = [](float width, UiState& ui, ActionList& actions) { ui::pdf_drop_dialog(width, ui, actions); };
  bodies.windows.update_centre = [&state](float width, UiState& ui, ActionList& actions) {
    // The updater is set only late in create_app; without one the body draws nothing.
    if (state.workers.updater) ui::update_centre(width, ui, *state.workers.updater, actions);
  };

  // Share window.
  bodies.windows.share = [&state](float width, UiState& ui, const LibraryEntry& entry, ActionList& actions) {
    ui::share_panel(width, ui, state.share_window, entry, actions);
  };

  return bodies;
}

}  // namespace tavrin
