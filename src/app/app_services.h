// The services one edit of the page model touches, made from the application state (the
// canvas as renderer and the autosave queue), and the window's part of an edit: its title and
// the redraw an edit's outcome asks for.
#pragma once

#include "app/app_state.h"
#include "app/text_layout.h"
#include "autosave/model_link.h"
#include "editing/edit_outcome.h"
#include "storage/notebook_dir.h"
#include "model/ports.h"
#include "interface/window_title.h"

namespace tavrin {

// Lives for one edit; holds references into the state.
struct EditServices {
  explicit EditServices(AppState& state) : autosave(*state.notebook.autosave), services{*state.canvas, autosave} {}
  AutosaveModelLink autosave;
  ModelServices services;
};

// The save status as the title shows it: Saved while autosave is switched off.
inline SaveStatus shown_save_status(const AppState& state) {
  if (!state.notebook.autosave || state.notebook.autosave->disabled) return SaveStatus::Saved;
  return state.notebook.autosave->status;
}

// Loads the page at `index` of the open notebook when it is not in memory yet; a failure is
// recorded in the document and leaves the page read-only.
inline Status<StorageError> load_notebook_page(const AppState& state, Document& doc, size_t index) {
  return ensure_page_loaded(state.notebook.notebook_dir, doc, index, app_text_layouter());
}

inline void refresh_window_title(AppState& state) {
  state.window->set_title(
      window_title(state.notebook.document, state.notebook.manifest, state.ui.tools.tool, shown_save_status(state)));
}

// Acts on what an edit reports, the title before the redraw. The title reads the autosave's
// own status, as the edits have always shown it.
inline void apply_edit_outcome(AppState& state, const EditOutcome& outcome) {
  if (outcome.title_changed) {
    state.window->set_title(window_title(state.notebook.document, state.notebook.manifest, state.ui.tools.tool, state.notebook.autosave->status));
  }
  if (outcome.redraw) state.window->request_redraw();
}

}  // namespace tavrin
