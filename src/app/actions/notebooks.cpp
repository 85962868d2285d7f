// Notebooks, folders, tabs and the library: opening, creating, renaming, deleting and restoring
// notebooks, closing tabs, the library's folders and the library list itself.
//
// A notebook is named by its directory name in the storage root; a name that is not one plain
// directory entry names nothing and the action does nothing. Files are written by the storage
// layer; the open notebook is replaced only through notebook_switch.h, which saves first.
#include "app/actions/handlers.h"

#include <chrono>
#include <cstdio>

#include "app/actions/effects.h"
#include "app/notebook_switch.h"
#include "app/text_layout.h"
#include "autosave/notebook_access.h"
#include "autosave/notebook_removal.h"
#include "editing/endless_page.h"
#include "editing/notebook_edits.h"
#include "i18n/i18n.h"
#include "import/import_file.h"
#include "interface/library_refresh.h"
#include "interface/notebook_tabs.h"
#include "interface/toast.h"
#include "storage/library_folders.h"
#include "storage/library_scan.h"
#include "storage/manifest_read.h"
#include "storage/notebook_dir.h"
#include "storage/trash.h"

namespace tavrin::actions {
namespace {

// Carries out the library's and tabs' actions against the storage root, with directory names as
// the keys that tie library entries, tabs and the open notebook together. An action that replaces
// the open notebook saves it first, then opens or creates the other and installs it; deletion
// instead releases the autosave and the lock before the directory moves. Folder actions go through
// an outcome that carries the new library and perhaps a message. After a change on disk the
// library list is read again, and later steps choose from that fresh list.
void failure(AppState& state, const char* console, std::string_view subject, const std::string& error,
             std::string_view toast_template) {
  std::fprintf(stderr, console, std::string(subject).c_str(), error.c_str());
  error_toast(state, format_named(tr(toast_template), {{"err", error}}));
}

// A folder operation's result: the interface shows the file's content, a refusal its message.
bool take_folder_outcome(AppState& state, FolderOutcome& out) {
  // The library is taken over on a refusal too, so the view follows what the operation returned in
  // either case. Library and message are moved out, which leaves `out` spent; callers that need
  // the resulting path copy it beforehand.
  state.ui.library_view.library = std::move(out.library);
  if (out.message) error_toast(state, std::move(*out.message));
  return out.ok();
}

// An empty folder path stands for the top level of the library, which has no name of its own and
// gets a translated one.
std::string target_label(std::string_view folder) {
  return folder.empty() ? std::string(tr("die oberste Ebene")) : std::string(folder_name(folder));
}

// The shown folder follows a folder that got a new name or place.
void carry_shown_folder(AppState& state, std::string_view old_path, std::string_view new_path) {
  std::string& shown = state.ui.library_view.library_folder;
  // Only the leading part is exchanged. With old path "Uni" (3 characters), new path "Studium" and
  // shown folder "Uni/Physik", substr(3) keeps "/Physik" and the view moves to "Studium/Physik".
  // If the shown folder is the renamed one itself, the kept rest is empty. The subtree test must
  // come first, since substr throws when the old path is longer than the shown one.
  if (is_in_folder_subtree(shown, old_path)) shown = std::string(new_path) + shown.substr(old_path.size());
}

// Gives the title from the library list, or the directory name when the list has no such entry, so
// a message has something to show either way.
std::string entry_title(const AppState& state, std::string_view notebook) {
  for (const LibraryEntry& e : state.ui.library_view.library_entries) {
    if (e.name == notebook) return e.title;
  }
  return std::string(notebook);
}

// A name missing from the list counts as unusable, just like a damaged notebook; a tab can outlive
// the directory it names.
bool usable_entry(const AppState& state, std::string_view name) {
  for (const LibraryEntry& e : state.ui.library_view.library_entries) {
    if (e.name == name) return !e.damaged;
  }
  return false;
}

// After the open notebook went to the trash: the first tab that is still a readable notebook,
// else the first readable notebook, else a new default notebook.
void install_after_delete(AppState& state) {
  std::optional<std::string> next;
  // Tabs are tried in their own order before the library list, so the user lands on something
  // already open. Both searches only look at the list in memory; the notebook itself is read
  // further down.
  for (const std::string& tab : state.settings.open_tabs) {
    if (usable_entry(state, tab)) {
      next = tab;
      break;
    }
  }
  if (!next) {
    for (const LibraryEntry& e : state.ui.library_view.library_entries) {
      if (!e.damaged) {
        next = e.name;
        break;
      }
    }
  }
  if (next) {
    if (auto dir = notebook_dir_of(state, *next)) {
      auto opened = open_notebook(*dir, app_text_layouter());
      if (opened) {
        // Document and manifest are moved into the application state, so `opened` must not be used
        // after this call.
        install_notebook(state, *dir, std::move(opened->doc), std::move(opened->manifest), next_notebook_steps());
        return;
      }
      std::fprintf(stderr, "[Dokument-Fehler] Konnte Dokument '%s' nicht laden: %s\n", next->c_str(),
                   opened.error().display().c_str());
    }
    // A default notebook is created only when nothing readable is listed. If the chosen notebook
    // cannot be opened, the old document stays on screen, already marked read-only by the caller.
    return;
  }
  auto created = create_notebook_dir(state.notebook.storage_root, tr("Standard-Notizbuch"));
  if (!created) return;
  install_notebook(state, created->dir, std::move(created->doc), std::move(created->manifest),
                   new_default_notebook_steps());
}

}  // namespace

void run(AppState& state, action::OpenNotebook& a, ActionFrame&) {
  // The notebook is open already: closing the library window is enough, and nothing is saved or
  // loaded again.
  if (a.notebook == state.notebook.manifest.id) {
    state.ui.windows.library_open = false;
    request_redraw(state);
    return;
  }
  // Resolved before anything is saved, so a name that leads nowhere leaves the open notebook
  // untouched.
  const std::optional<std::filesystem::path> dir = notebook_dir_of(state, a.notebook);
  if (!dir) return;
  // The open notebook has to be saved before another is read. If that fails, nothing is loaded and
  // the current notebook stays, which CloseTab relies on to notice a failed switch.
  if (!switch_notebook_after_save(state)) {
    request_redraw(state);
    return;
  }
  auto opened = open_notebook(*dir, app_text_layouter());
  if (!opened) {
    failure(state, "[Dokument-Fehler] Konnte Dokument '%s' nicht laden: %s\n", a.notebook, opened.error().display(),
            "Fehler beim Öffnen: {err}");
    return;
  }
  install_notebook(state, *dir, std::move(opened->doc), std::move(opened->manifest), open_notebook_steps());
}

void run(AppState& state, action::CloseTab& a, ActionFrame& frame) {
  std::vector<std::string>& tabs = state.settings.open_tabs;
  if (a.notebook == state.ui.library_view.active_notebook) {
    // The last tab cannot be closed while its notebook is active, because there is no neighbour to
    // switch to.
    if (tabs.size() < 2) return;
    size_t p = 0;
    for (size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i] == a.notebook) {
        p = i;
        break;
      }
    }
    // The right neighbour is preferred, the left one taken at the end of the row. With tabs A, B,
    // C, closing B (p = 1) opens C at 2, and closing C (p = 2) opens B at 1. The subtraction
    // cannot go below zero: with at least two tabs, p = 0 always has a right neighbour.
    const size_t neighbour = p + 1 < tabs.size() ? p + 1 : p - 1;
    action::OpenNotebook open{tabs[neighbour]};
    // Goes through the handler for opening, so closing a tab saves the notebook in the same way as
    // any other switch.
    run(state, open, frame);
    if (state.ui.library_view.active_notebook == a.notebook) return;  // the switch failed: the tab stays
  }
  // The tab goes only after the switch, when its notebook is no longer the active one. A tab in
  // the background reaches this line directly, without any switch.
  close_tab(tabs, a.notebook);
  save_settings(state);
  request_redraw(state);
}

void run(AppState& state, action::CreateNotebook& a, ActionFrame&) {
  // Saving comes before the new directory is made, so a failed save leaves no empty notebook
  // behind in the library.
  if (!switch_notebook_after_save(state)) {
    request_redraw(state);
    return;
  }
  auto created = create_notebook_dir(state.notebook.storage_root, a.title);
  if (!created) {
    failure(state, "[Dokument-Fehler] Konnte Dokument '%s' nicht erstellen: %s\n", a.title, created.error().display(),
            "Fehler beim Erstellen: {err}");
    request_redraw(state);
    return;
  }
  created->manifest.layout = a.layout;
  // front() needs a document with at least one page, which a newly created notebook has to bring
  // along. The background and the endless form are applied to this page before it is installed.
  Page& first = created->doc.pages.front();
  if (state.settings.page_background) first.background = *state.settings.page_background;
  if (a.layout == Layout::Endless) page_to_endless(first, created->doc.pages.size());
  // The library files notebooks by directory name, not by title, so the name is read from the
  // directory that was really created.
  const std::string name = created->dir.filename().string();
  // The result is not used to stop: if the folder refuses the notebook, the user sees the message
  // and the new notebook opens all the same.
  FolderOutcome filed = file_new_notebook_in_folder(state.notebook.storage_root, name, a.folder);
  (void)take_folder_outcome(state, filed);
  install_notebook(state, created->dir, std::move(created->doc), std::move(created->manifest), create_notebook_steps());
}

void run(AppState& state, action::CreateFolder& a, ActionFrame&) {
  FolderOutcome out = create_folder(state.notebook.storage_root, a.parent, a.name);
  const std::string path = out.path;
  if (take_folder_outcome(state, out)) {
    // The name is read from the resulting path instead of the typed text, so the message shows the
    // folder as it was filed.
    toast(state, format_named(tr("Ordner „{name}“ angelegt"), {{"name", std::string(folder_name(path))}}));
  }
  request_redraw(state);
}

void run(AppState& state, action::RenameFolder& a, ActionFrame&) {
  FolderOutcome out = rename_folder(state.notebook.storage_root, a.folder, a.name);
  const std::string path = out.path;
  // The view follows only after a success; on a refusal the old path is still the valid one.
  if (take_folder_outcome(state, out)) carry_shown_folder(state, a.folder, path);
  request_redraw(state);
}

void run(AppState& state, action::DeleteFolder& a, ActionFrame&) {
  FolderOutcome out = delete_folder(state.notebook.storage_root, a.folder);
  if (take_folder_outcome(state, out)) {
    toast(state, format_named(tr("Ordner „{name}“ gelöscht, sein Inhalt liegt eine Ebene höher"),
                              {{"name", std::string(folder_name(a.folder))}}));
  }
  request_redraw(state);
}

void run(AppState& state, action::MoveNotebookToFolder& a, ActionFrame&) {
  FolderOutcome out = move_notebook_to_folder(state.notebook.storage_root, a.notebook, a.folder);
  if (take_folder_outcome(state, out)) {
    toast(state, format_named(tr("Verschoben in {target}"), {{"target", target_label(a.folder)}}));
  }
  request_redraw(state);
}

void run(AppState& state, action::MoveFolder& a, ActionFrame&) {
  FolderOutcome out = move_folder(state.notebook.storage_root, a.folder, a.parent);
  const std::string path = out.path;
  if (take_folder_outcome(state, out)) {
    carry_shown_folder(state, a.folder, path);
    toast(state, format_named(tr("Ordner „{name}“ verschoben in {target}"),
                              {{"name", std::string(folder_name(a.folder))}, {"target", target_label(a.parent)}}));
  }
  request_redraw(state);
}

void run(AppState& state, action::RenameNotebook& a, ActionFrame&) {
  const std::optional<std::filesystem::path> dir = notebook_dir_of(state, a.notebook);
  if (!dir) return;
  // A notebook shared for viewing only keeps its owner's title: a new one would stay on this
  // device, since the server takes no upload of it.
  if (std::optional<ShareMarker> share = read_share_marker(*dir); share && share->read_only) {
    error_toast(state, view_only_share_notice(share->owner_name));
    request_redraw(state);
    return;
  }
  const char* console = "[Dokument-Fehler] Konnte Dokument '%s' nicht umbenennen: %s\n";
  // The open notebook is renamed through its manifest in memory, which may be ahead of the file.
  // Any other notebook has its manifest read from disk, renamed, and dropped again.
  if (a.notebook == state.notebook.manifest.id) {
    if (auto renamed = rename_notebook(*dir, state.notebook.manifest, a.title); !renamed) {
      failure(state, console, a.notebook, renamed.error().display(), "Fehler beim Umbenennen: {err}");
      return;
    }
    // Taken from the manifest after the rename, so the shown title is the one that was stored.
    state.ui.library_view.active_title = state.notebook.manifest.title;
    refresh_library_now(state);
    // The page list is brought in line with the document before the manifest is queued, because
    // the queued manifest would otherwise list the pages as they stood earlier.
    sync_manifest_pages(state.notebook.manifest, state.notebook.document);
    queue_manifest(state);
    update_title(state);
  } else {
    auto parsed = parse_manifest(*dir / "manifest.json");
    if (!parsed) return;
    if (auto renamed = rename_notebook(*dir, parsed->manifest, a.title); !renamed) {
      failure(state, console, a.notebook, renamed.error().display(), "Fehler beim Umbenennen: {err}");
      return;
    }
    refresh_library_now(state);
  }
  toast(state, format_named(tr("Umbenannt in '{title}'"), {{"title", a.title}}));
  request_redraw(state);
}

void run(AppState& state, action::DeleteNotebook& a, ActionFrame&) {
  const std::optional<std::filesystem::path> dir = notebook_dir_of(state, a.notebook);
  if (!dir) return;
  // Decided once at the start: the later steps release the autosave, clear the active name and
  // replace the notebook, and all of them depend on this answer.
  const bool open = a.notebook == state.notebook.manifest.id;
  // Read before the library is refreshed, since the entry is gone from the list afterwards and the
  // restore record still needs the title.
  const std::string name = entry_title(state, a.notebook);
  if (open) {
    finish_active_edit(state);
    if (state.notebook.autosave) {
      // The autosave has to let go of the directory before it is moved. A last save that fails is
      // only printed and does not stop the deletion.
      if (auto failed = release_autosave_for_removal(*state.notebook.autosave)) {
        std::fprintf(stderr, "[Autosave] Not saved before deleting: %s\n", failed->c_str());
      }
    }
    // The lock is given up before the move; if the move fails, it is taken again below.
    state.notebook.lock.reset();
  }
  auto trashed = move_notebook_to_trash(*dir, state.notebook.storage_root);
  if (!trashed) {
    failure(state, "[Dokument-Fehler] Konnte Dokument '%s' nicht löschen: %s\n", a.notebook, trashed.error().display(),
            "Fehler beim Löschen: {err}");
    if (open && state.notebook.autosave) {
      // Still in place: its lock is taken again and the autosave with it.
      state.notebook.lock = lock_opened_notebook(*dir, state.notebook.document, *state.notebook.autosave).lock;
    }
    request_redraw(state);
    return;
  }
  // Only the latest deletion is remembered. Deleting a second notebook replaces this record, and
  // restoring then brings back the second one.
  state.ui.library_view.last_deleted_notebook = DeletedNotebook{*trashed, name};
  std::erase(state.settings.open_tabs, a.notebook);
  // A notebook in the trash is active no more: the refresh would give it its tab back.
  if (open) state.ui.library_view.active_notebook.clear();
  // Must follow the changes to tabs and active name and come before install_after_delete, which
  // picks the next notebook from these lists and must not find the deleted one there.
  refresh_library_now(state);
  if (!open) {
    toast(state, std::string(tr("Dokument in Papierkorb verschoben")));
    request_redraw(state);
    return;
  }
  // The document stays on screen until another notebook takes its place, and is edited no more.
  mark_notebook_read_only(state.notebook.document);
  install_after_delete(state);
  request_redraw(state);
}

void run(AppState& state, action::RestoreNotebook&, ActionFrame&) {
  if (!state.ui.library_view.last_deleted_notebook) return;
  const DeletedNotebook deleted = std::move(*state.ui.library_view.last_deleted_notebook);
  // Moving the value out leaves the optional filled, so it is emptied explicitly. This happens
  // before the restore is tried, so one deletion gives one attempt, whether or not it succeeds.
  state.ui.library_view.last_deleted_notebook.reset();
  auto restored = restore_from_trash(state.notebook.storage_root, deleted.trash_entry);
  if (!restored) {
    const std::string error = restored.error().display();
    std::fprintf(stderr, "[Dokument-Fehler] Konnte Notizbuch nicht wiederherstellen: %s\n", error.c_str());
    error_toast(state, format_named(tr("Fehler beim Wiederherstellen: {err}"), {{"err", error}}));
    return;
  }
  refresh_library_now(state);
  toast(state, std::string(tr("Notizbuch wiederhergestellt")));
  request_redraw(state);
}

void run(AppState& state, action::RestoreManifestBackup& a, ActionFrame&) {
  const std::optional<std::filesystem::path> dir = notebook_dir_of(state, a.notebook);
  if (!dir) return;
  if (auto restored = restore_manifest_backup(*dir); !restored) {
    failure(state, "[Dokument-Fehler] Konnte Backup für '%s' nicht wiederherstellen: %s\n", a.notebook,
            restored.error().display(), "Wiederherstellung fehlgeschlagen: {err}");
    return;
  }
  // Title and damage mark in the list come from the manifest, so a restored one shows only after a
  // new scan.
  refresh_library_now(state);
  toast(state, std::string(tr("Manifest aus Backup wiederhergestellt")));
  request_redraw(state);
}

void run(AppState& state, action::ShowNotebookPath& a, ActionFrame&) {
  const std::optional<std::filesystem::path> dir = notebook_dir_of(state, a.notebook);
  if (!dir) return;
  toast(state, format_named(tr("Ordner: {path}"), {{"path", dir->string()}}));
  request_redraw(state);
}

void run(AppState& state, action::RefreshLibrary&, ActionFrame&) {
  // The scan reads every manifest of the storage root: off the UI thread, installed by the
  // frame when it comes back. Without a thread it is done here.
  std::function<void()> done;
  // The callback owns its redraw requester and holds no reference to the application state,
  // because it is called from outside the UI thread. Without a window it stays empty.
  if (state.window) done = [redraw = state.window->redraw_requester()] { redraw.request(); };
  if (!start_library_scan(state.workers.library_scans, state.notebook.storage_root, std::move(done))) refresh_library_now(state);
  request_redraw(state);
}

// The import itself runs on its own thread; install_finished_imports files and opens the new
// notebook in the frame its result comes back.
void run(AppState& state, action::ImportFile& a, ActionFrame&) {
  if (!switch_notebook_after_save(state)) {
    request_redraw(state);
    return;
  }
  const std::filesystem::path path(a.path);
  // The target folder is fixed now, from the notebook active at the start. Switching to another
  // notebook while the import runs does not change where the result is filed.
  ImportRequest request{state.notebook.storage_root, import_title(path), path,
                        library_folder_of(state.ui.library_view.library, state.ui.library_view.active_notebook)};
  std::function<void()> done;
  if (state.window) done = [redraw = state.window->redraw_requester()] { redraw.request(); };
  start_import(state.workers.imports, std::move(request), std::move(done));
  request_redraw(state);
}

}  // namespace tavrin::actions
