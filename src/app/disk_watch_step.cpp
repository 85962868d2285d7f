#include "app/disk_watch_step.h"

#include <string>

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/text_layout.h"
#include "i18n/i18n.h"
#include "storage/paths.h"
#include "interface/toast.h"

namespace tavrin {

namespace {

// A press on the canvas, a stroke or a text box in progress: the page in memory is about to
// change, or a gesture holds on to its strokes; replacing them now would lose the edit.
bool edit_under_way(const AppState& state) {
  return state.input.live_stroke || state.input.mouse_stroke || state.input.erasing || state.input.pointer_pan ||
         state.editing.make_space_drag.active || !state.editing.selection.drag.is<SelectionDrag::Idle>() ||
         state.editing.open_text.has_value();
}

void show_changes(AppState& state, const DiskChanges& changes, Instant now) {
  if (changes.content_changed()) {
    // The selection may name strokes that are gone; the copy buffer holds copies of its own and
    // stays pastable.
    actions::clear_selection(state);
    if (state.canvas) state.canvas->sync_renderer_page(state.notebook.document.current_page());
    state.ui.library_view.active_title = state.notebook.manifest.title;
    set_toast(state.ui.overlays.toast, std::string(tr("Änderungen von einem anderen Gerät übernommen")), now);
  }
  if (!changes.imported_pages.empty()) {
    if (state.notebook.autosave && !state.notebook.autosave->disabled) {
      const PageList& pages = state.notebook.document.pages;
      for (size_t i = 0; i < pages.size(); ++i) {
        for (uint64_t id : changes.imported_pages) {
          if (pages.id(i) == id) queue_page_save(*state.notebook.autosave, pages[i], state.notebook.manifest);
        }
      }
      request_manifest_save(*state.notebook.autosave, state.notebook.manifest);
    }
    set_toast(state.ui.overlays.toast,
              format_named(tr("Konfliktkopien als eigene Seiten übernommen: {count}"),
                           {{"count", static_cast<uint64_t>(changes.imported_pages.size())}}),
              now);
  }
  if (changes.opened_elsewhere) {
    set_toast(state.ui.overlays.toast,
              format_named(tr("Gerade auf '{device}' geöffnet – Änderungen von beiden werden zusammengeführt"),
                           {{"device", changes.opened_elsewhere->device}}),
              now);
  }
  if (changes.any()) {
    if (state.window) {
      refresh_window_title(state);
      state.window->request_redraw();
    }
  }
}

}  // namespace

bool disk_watch_tick(AppState& state, Instant now) {
  // Another notebook open: a new baseline, so what was read at opening is not a change.
  if (!state.notebook.disk_watch || state.notebook.disk_watch->dir != state.notebook.notebook_dir) {
    state.notebook.disk_watch = DiskWatch::create(state.notebook.notebook_dir, now);
  }
  return now >= state.notebook.disk_watch->next_check;
}

void outside_changes_step(AppState& state, Instant now) {
  if (!state.notebook.disk_watch) return;
  DiskWatch& watch = *state.notebook.disk_watch;

  // Memory must be what was last saved: a pending, running or failed save, or an edit under
  // way, puts the check off. A failed save counts too: the unsaved edit would be overwritten.
  const SaveStatus status = state.notebook.autosave ? state.notebook.autosave->status : SaveStatus::Saved;
  if (status != SaveStatus::Saved || edit_under_way(state)) {
    watch.next_check = now + kDiskWatchInterval;
    return;
  }

  const bool may_write = state.notebook.autosave && !state.notebook.autosave->disabled && state.notebook.lock.has_value();
  const DiskCheckEnv env{app_text_layouter(), device_name(), may_write};
  const DiskChanges changes = watch.check(state.notebook.document, state.notebook.manifest, now, env);
  show_changes(state, changes, now);
}

}  // namespace tavrin
