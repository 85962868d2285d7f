#include "app/notebook_switch.h"

#include <chrono>
#include <cstdio>

#include "app/actions/effects.h"
#include "autosave/notebook_access.h"
#include "autosave/recovery.h"
#include "i18n/i18n.h"
#include "interface/library_refresh.h"
#include "interface/notebook_tabs.h"
#include "interface/toast.h"
#include "storage/storage_location.h"
#include "storage/trash.h"

namespace tavrin {
namespace {

std::string joined_messages(const AutosaveError& error) {
  std::string out;
  for (const std::string& m : error.messages) {
    if (!out.empty()) out += ", ";
    out += m;
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> notebook_dir_of(const AppState& state, std::string_view name) {
  if (!is_plain_entry_name(name)) return std::nullopt;
  return state.notebook.storage_root / std::string(name);
}

void refresh_library_now(AppState& state) {
  note_library_refreshed(state.workers.library_scans);
  refresh_library(state.notebook.storage_root, state.ui.library_view, state.settings.open_tabs);
}

bool switch_notebook_after_save(AppState& state) {
  actions::finish_active_edit(state);
  if (!state.notebook.autosave) return true;
  auto flushed = flush_autosave(*state.notebook.autosave);
  if (flushed) return true;
  const std::string joined = joined_messages(flushed.error());
  std::fprintf(stderr, "[Autosave] Notebook not switched, saving failed: %s\n", joined.c_str());
  set_error_toast(state.ui.overlays.toast, format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", joined}}),
                  std::chrono::steady_clock::now());
  return false;
}

InstallSteps open_notebook_steps() {
  InstallSteps steps;
  steps.report_lock_failure = true;
  steps.open_tab = steps.refresh_library = steps.save_tabs = steps.close_library = steps.presence = true;
  steps.toast = std::string(tr("Dokument '{title}' geöffnet"));
  steps.toast_only_when_locked = true;
  return steps;
}

InstallSteps create_notebook_steps() {
  InstallSteps steps;
  steps.touch_and_reset_view = true;
  steps.open_tab = steps.refresh_library = steps.save_tabs = steps.close_library = true;
  steps.toast = std::string(tr("Dokument '{title}' erstellt"));
  return steps;
}

InstallSteps next_notebook_steps() {
  InstallSteps steps;
  steps.open_tab = steps.save_tabs = steps.presence = true;
  steps.toast = std::string(tr("Gewechselt zu '{title}'"));
  return steps;
}

InstallSteps new_default_notebook_steps() {
  InstallSteps steps;
  steps.open_tab = steps.refresh_library = steps.save_tabs = true;
  steps.toast = std::string(tr("Standard-Notizbuch erstellt"));
  return steps;
}

InstallSteps storage_location_steps(std::string toast, bool same_notebook) {
  InstallSteps steps;
  steps.refresh_library = steps.presence = true;
  steps.toast = std::move(toast);
  steps.toast_is_final = true;
  steps.same_notebook_moved = same_notebook;
  return steps;
}

bool install_notebook(AppState& state, const std::filesystem::path& dir, Document doc, NotebookManifest manifest,
                      const InstallSteps& steps) {
  if (steps.same_notebook_moved) {
    // The snapshots kept while the copy ran belong to the copy now; the old place keeps what
    // it had, and the copy's files count as this program's own writes.
    carry_own_writes(state.notebook.notebook_dir, dir);
    if (state.notebook.autosave) state.notebook.autosave->dir = dir;
  } else if (state.notebook.autosave) {
    // The old notebook's last snapshots go to its own directory or to recovery copies, never
    // to the new one; when neither works the old notebook stays.
    if (auto moved = discard_pending_on_switch(*state.notebook.autosave, dir); !moved) {
      std::fprintf(stderr, "[Dokument-Fehler] Notizbuch nicht gewechselt: %s\n", moved.error().display().c_str());
      set_error_toast(state.ui.overlays.toast,
                      format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", moved.error().display()}}),
                      std::chrono::steady_clock::now());
      return false;
    }
  }
  // The old lock (and its open marker) goes before the new one is taken.
  state.notebook.lock.reset();
  std::optional<std::string> lock_toast;
  std::optional<ShareMarker> share;
  if (state.notebook.autosave) {
    NotebookLockOutcome locked = lock_opened_notebook(dir, doc, *state.notebook.autosave);
    state.notebook.lock = std::move(locked.lock);
    lock_toast = std::move(locked.toast);
    share = std::move(locked.view_only_share);
  }
  // Each notebook opens writable when it could be locked, unless it is shared for viewing only.
  state.ui.tools.read_only = !state.notebook.lock.has_value() || share.has_value();
  state.ui.tools.view_only_share.reset();
  if (share) state.ui.tools.view_only_share = share->owner_name;

  // A view kept from the endless page means nothing on sheets of paper, nor the other way round:
  // the pages would be drawn far off the window's middle.
  const bool page_form_changes = shows_endless_page(state.notebook.document) != shows_endless_page(doc);
  state.notebook.document = std::move(doc);
  // The new pages' ids may repeat the old ones': nothing the canvas holds of those is reused.
  if (state.canvas) gpu::show_other_notebook(*state.canvas);
  state.notebook.manifest = std::move(manifest);
  state.notebook.notebook_dir = dir;
  if (!steps.same_notebook_moved) state.notebook.deleted_page.reset();
  state.notebook.disk_watch = DiskWatch::create(dir, system_monotonic_clock().now());
  if (steps.touch_and_reset_view) {
    if (state.notebook.autosave) touch_current_page(*state.notebook.autosave, state.notebook.document, state.notebook.manifest);
    actions::reset_zoom(state);
  } else if (page_form_changes) {
    actions::reset_zoom(state);
  }
  actions::clear_selection(state);
  state.ui.library_view.active_notebook = state.notebook.manifest.id;
  state.ui.library_view.active_title = state.notebook.manifest.title;

  if (steps.open_tab) open_tab(state.settings.open_tabs, state.ui.library_view.active_notebook, state.ui.library_view.active_notebook);
  if (steps.refresh_library) refresh_library_now(state);
  if (steps.save_tabs) {
    actions::save_settings(state);
  }
  if (steps.close_library) state.ui.windows.library_open = false;

  actions::sync_page(state, state.notebook.document.current_page());
  actions::update_title(state);

  if (steps.report_lock_failure && lock_toast) {
    set_error_toast(state.ui.overlays.toast, std::move(*lock_toast), std::chrono::steady_clock::now());
  } else if (steps.toast && (state.notebook.lock || !steps.toast_only_when_locked)) {
    actions::toast(state, steps.toast_is_final ? *steps.toast : format_named(*steps.toast, {{"title", state.notebook.manifest.title}}));
  }
  if (steps.presence && state.notebook.lock) {
    if (auto status = notebook_presence_status(&*state.notebook.lock, state.ui.tools.read_only)) {
      actions::toast(state, std::move(*status));
    }
  }
  actions::request_redraw(state);
  return true;
}

}  // namespace tavrin
