/*
 * Turns what a handler changed in the application state into its visible and stored results. The
 * helpers that need a window, canvas or autosave test for it first, so handlers can call them
 * without asking. A changed page takes two separate paths: sync_page renews its drawn geometry,
 * queue_page hands it to the autosave together with the manifest. AppPageHost forwards the page
 * actions' callbacks to these same helpers, so an edit made through it has the same effects as one
 * made by a handler directly.
 */
#include "app/actions/effects.h"

#include <chrono>

#include "app/app_services.h"
#include "app/page_navigation.h"
#include "app/text_layout.h"
#include "model/snapshot.h"
#include "storage/notebook_dir.h"
#include "editing/notebook_edits.h"
#include "interface/toast.h"
#include "interface/window_title.h"

namespace tavrin::actions {

// Without an autosave nothing waits to be written, which counts as Saved. A switched-off autosave
// is not singled out here: its own status is returned, whereas wakeup_inputs treats it as Saved.
SaveStatus save_status(const AppState& state) {
  return state.notebook.autosave ? state.notebook.autosave->status : SaveStatus::Saved;
}

void toast(AppState& state, std::string text) {
  Toast t;
  t.text = std::move(text);
  // The steady clock keeps the toast's age right when the wall clock is set.
  t.shown_at = std::chrono::steady_clock::now();
  state.ui.overlays.toast = std::move(t);
}

void error_toast(AppState& state, std::string text) {
  set_error_toast(state.ui.overlays.toast, std::move(text), std::chrono::steady_clock::now());
}

void show_insert_message(AppState& state, InsertMessage message) {
  if (message.failed) {
    error_toast(state, std::move(message.text));
  } else {
    toast(state, std::move(message.text));
  }
}

void update_title(AppState& state) {
  if (!state.window) return;
  state.window->set_title(window_title(state.notebook.document, state.notebook.manifest, state.ui.tools.tool, save_status(state)));
}

void request_redraw(AppState& state) {
  if (state.window) state.window->request_redraw();
}

void save_settings(AppState& state) {
  const auto now = std::chrono::steady_clock::now();
  // The returned value is the failure's text, and an empty optional means the file was written.
  // Nothing is rolled back on failure.
  if (std::optional<std::string> failure = save_ui_settings(state.settings, state.settings_path)) {
    set_error_toast(state.ui.overlays.toast, std::move(*failure), now);
  }
}

// The flag is only ever raised here: assigning the result directly would wipe out a change noted
// earlier and not yet saved.
void store_tool_slots(AppState& state) {
  if (store_tool_in_slots(state.ui.tools, state.settings)) state.ui.settings_changed = true;
}

void queue_page(AppState& state, const Page& page) {
  if (state.notebook.autosave) tavrin::queue_page_save(*state.notebook.autosave, page, state.notebook.manifest);
}

void queue_manifest(AppState& state) {
  if (state.notebook.autosave) tavrin::request_manifest_save(*state.notebook.autosave, state.notebook.manifest);
}

// The current page is recognised by its address, so callers must pass the document's own page
// object. A copy with equal content would get only its geometry cache rebuilt, and the canvas
// would keep the old strokes.
void sync_page(AppState& state, Page& page) {
  if (!state.canvas || &page != &state.notebook.document.current_page()) {
    rebuild_geometry_cache(page);
    return;
  }
  // The canvas rebuilds the cache itself (its buffers keep the vertices of unchanged strokes),
  // takes the page's strokes and fits a page of another size afresh.
  state.canvas->sync_renderer_page(page);
  // Must follow the sync, which may fit the page afresh and so change the view the camera is
  // computed from.
  update_camera(*state.canvas);
}

void zoom_about_centre(AppState& state, float factor) {
  if (state.canvas) {
    CanvasView& view = state.canvas->view;
    // The fixed point is half the surface: at 1200 x 800 the content under (600, 400) stays in
    // place.
    zoom_at(view, static_cast<float>(view.surface_width) * 0.5f, static_cast<float>(view.surface_height) * 0.5f,
            factor);
    update_camera(*state.canvas);
  }
  request_redraw(state);
}

// Asks for no redraw, unlike zoom_about_centre: the caller has to.
void reset_zoom(AppState& state) {
  if (state.canvas) {
    Viewport& v = state.canvas->view.viewport;
    v.user_zoom = 1.0f;
    v.scroll = Vec2{0.0f, 0.0f};
    update_camera(*state.canvas);
  }
}

// No selected strokes and no gesture; what was copied stays.
void clear_selection(AppState& state) {
  // A drag ended here keeps its strokes where it left them, vertices included.
  settle_selection_drag(state.notebook.document.current_page(), state.editing.selection);
  // Emptied only after the drag is settled, because settling reads the selection.
  state.editing.selection.ids.clear();
  state.editing.selection.drag = SelectionDrag{};
  state.editing.selection.pending.reset();
}

// With no open text, no canvas or no autosave this returns early, and an open text stays open.
void finish_active_edit(AppState& state) {
  if (!state.editing.open_text || !state.canvas || !state.notebook.autosave) return;
  tavrin::finish_active_edit(*state.canvas, state.notebook.document, state.notebook.manifest, *state.notebook.autosave, state.editing.open_text,
                             app_text_layouter());
  update_title(state);
  request_redraw(state);
}

void AppPageHost::ensure_page_loaded(Document& doc, size_t index) {
  // A failure is recorded in the document and leaves the page read-only.
  (void)load_notebook_page(state_, doc, index);
}

// The document passed in is ignored: the index goes to the application's own notebook, and
// whichever page it names is requested with the current page's priority.
void AppPageHost::request_page_load(Document&, size_t index) {
  request_notebook_page(state_, index, PageLoadPriority::Current);
}

// The qualifier is essential: the bare name would find this member first and call itself without
// end.
void AppPageHost::sync_manifest_pages(NotebookManifest& manifest, const Document& doc) {
  tavrin::sync_manifest_pages(manifest, doc);
}

// The manifest argument is unused, as queue_page takes the one in the state, the same that
// PageScope puts into its target.
void AppPageHost::queue_page_save(const Page& page, const NotebookManifest&) { queue_page(state_, page); }

void AppPageHost::request_manifest_save(const NotebookManifest&) { queue_manifest(state_); }

void AppPageHost::reset_view() { reset_zoom(state_); }

}  // namespace tavrin::actions
