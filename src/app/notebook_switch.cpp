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
  return state.storage_root / std::string(name);
}

void refresh_library_now(AppState& state) {
  note_library_refreshed(state.library_scans);
  refresh_library(state.storage_root, state.ui);
}

bool switch_notebook_after_save(AppState& state) {
  actions::finish_active_edit(state);
  if (!state.autosave) return true;
  auto flushed = flush_autosave(*state.autosave);
  if (flushed) return true;
  const std::string joined = joined_messages(flushed.error());
  std::fprintf(stderr, "[Autosave] Notebook not switched, saving failed: %s\n", joined.c_str());
  set_error_toast(state.ui.toast, format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", joined}}),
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
    carry_own_writes(state.notebook_dir, dir);
    if (state.autosave) state.autosave->dir = dir;
  } else if (state.autosave) {
    // The old notebook's last snapshots go to its own directory or to recovery copies, never
    // to the new one; when neither works the old notebook stays.
    if (auto moved = discard_pending_on_switch(*state.autosave, dir); !moved) {
      std::fprintf(stderr, "[Dokument-Fehler] Notizbuch nicht gewechselt: %s\n", moved.error().display().c_str());
      set_error_toast(state.ui.toast,
                      format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", moved.error().display()}}),
                      std::chrono::steady_clock::now());
      return false;
    }
  }
  // The old lock (and its open marker) goes before the new one is taken.
  state.lock.reset();
  std::optional<std::string> lock_toast;
  if (state.autosave) {
    NotebookLockOutcome locked = lock_opened_notebook(dir, doc, *state.autosave);
    state.lock = std::move(locked.lock);
    lock_toast = std::move(locked.toast);
  }
  // Each notebook opens writable when it could be locked; the view-only mode of a share follows.
  state.ui.read_only = !state.lock.has_value();

  // A view kept from the endless page means nothing on sheets of paper, nor the other way round:
  // the pages would be drawn far off the window's middle.
  const bool page_form_changes = shows_endless_page(state.document) != shows_endless_page(doc);
  state.document = std::move(doc);
  // The new pages' ids may repeat the old ones': nothing the canvas holds of those is reused.
  if (state.canvas) gpu::show_other_notebook(*state.canvas);
  state.manifest = std::move(manifest);
  state.notebook_dir = dir;
  if (!steps.same_notebook_moved) state.deleted_page.reset();
  state.disk_watch = DiskWatch::create(dir, system_monotonic_clock().now());
  if (steps.touch_and_reset_view) {
    if (state.autosave) touch_current_page(*state.autosave, state.document, state.manifest);
    actions::reset_zoom(state);
  } else if (page_form_changes) {
    actions::reset_zoom(state);
  }
  actions::clear_selection(state);
  state.ui.active_notebook = state.manifest.id;
  state.ui.active_title = state.manifest.title;

  if (steps.open_tab) open_tab(state.ui.open_tabs, state.ui.active_notebook, state.ui.active_notebook);
  if (steps.refresh_library) refresh_library_now(state);
  if (steps.save_tabs) {
    state.settings.open_tabs = state.ui.open_tabs;
    actions::save_settings(state);
  }
  if (steps.close_library) state.ui.library_open = false;

  actions::sync_page(state, state.document.current_page());
  actions::update_title(state);

  if (steps.report_lock_failure && lock_toast) {
    set_error_toast(state.ui.toast, std::move(*lock_toast), std::chrono::steady_clock::now());
  } else if (steps.toast && (state.lock || !steps.toast_only_when_locked)) {
    actions::toast(state, steps.toast_is_final ? *steps.toast : format_named(*steps.toast, {{"title", state.manifest.title}}));
  }
  if (steps.presence && state.lock) {
    if (auto status = notebook_presence_status(&*state.lock, no_share_marker, state.ui.read_only)) {
      actions::toast(state, std::move(*status));
    }
  }
  actions::request_redraw(state);
  return true;
}

}  // namespace tavrin
