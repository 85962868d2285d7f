// Pictures: a file chosen in the picture browser goes onto the current page at the middle of
// the view, selected, with the select tool.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/app_services.h"
#include "editing/picture_insert.h"
#include "render/viewport.h"

namespace tavrin::actions {

void run(AppState& state, action::InsertImageFile& a, ActionFrame&) {
  if (!state.canvas || !state.notebook.autosave) return;
  finish_active_edit(state);
  EditServices edit(state);
  PictureInsertTarget target{state.notebook.document, state.notebook.manifest, *state.canvas, edit.autosave, state.editing.selection, state.ui.tools.tool};
  show_insert_message(state, insert_image_files(a.path, state.notebook.notebook_dir, target, view_centre_on_page(state.canvas->view)));
  request_redraw(state);
}

}  // namespace tavrin::actions
