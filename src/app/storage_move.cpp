#include "app/storage_move.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/app_state.h"
#include "app/text_layout.h"
#include "autosave/notebook_access.h"
#include "i18n/i18n.h"
#include "interface/library_refresh.h"
#include "storage/notebook_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Takes the lock of the notebook now open in its new place; without it the notebook is only shown.
void lock_open_notebook(AppState& state) {
  if (!state.autosave) return;
  NotebookLockOutcome locked = lock_opened_notebook(state.notebook_dir, state.document, *state.autosave);
  state.lock = std::move(locked.lock);
  if (state.lock) {
    if (std::optional<std::string> status = notebook_presence_status(&*state.lock, no_share_marker, state.ui.read_only)) {
      actions::toast(state, std::move(*status));
    }
  } else {
    state.ui.read_only = true;
    if (locked.toast) actions::toast(state, std::move(*locked.toast));
  }
}

// The same notebook, now in the new root: the document in memory stays (with what was edited
// during the copy), and everything that names its folder follows.
void follow_to(AppState& state, const fs::path& new_dir) {
  carry_own_writes(state.notebook_dir, new_dir);
  state.notebook_dir = new_dir;
  if (state.autosave) state.autosave->dir = new_dir;
  state.disk_watch.reset();  // the idle step watches the new folder from its files as they are
  lock_open_notebook(state);
}

// Another notebook of the new root replaces the open one, whose changes go to its old folder
// first (it was not copied, so it stays there).
bool open_instead(AppState& state, const std::string& name) {
  if (state.autosave) (void)flush_autosave(*state.autosave);
  Result<OpenedNotebook, StorageError> opened = [&]() -> Result<OpenedNotebook, StorageError> {
    if (!name.empty()) return open_notebook(state.storage_root / name, app_text_layouter());
    Result<CreatedNotebook, StorageError> made = create_notebook_dir(state.storage_root, tr("Standard-Notizbuch"));
    if (!made) return make_error(made.error());
    return OpenedNotebook{std::move(made->doc), std::move(made->manifest)};
  }();
  if (!opened) {
    if (state.autosave) set_autosave_disabled(*state.autosave, true);
    std::fprintf(stderr, "[Storage] Notizbuch am neuen Speicherort nicht geöffnet: %s\n", opened.error().display().c_str());
    actions::toast(state, format_named(tr("Fehler beim Öffnen: {err}"), {{"err", opened.error().display()}}));
    return false;
  }
  actions::clear_selection(state);
  state.document = std::move(opened->doc);
  state.manifest = std::move(opened->manifest);
  state.notebook_dir = state.storage_root / state.manifest.id;
  state.deleted_page.reset();
  if (state.autosave) state.autosave->dir = state.notebook_dir;
  state.disk_watch.reset();
  lock_open_notebook(state);
  state.ui.active_notebook = state.manifest.id;
  state.ui.active_title = state.manifest.title;
  actions::sync_page(state, state.document.current_page());
  return true;
}

// The notebook to show in the new root: the open one when it is there and sound, else the
// first sound one; empty: a new one is made.
std::string notebook_to_show(const AppState& state) {
  const std::vector<LibraryEntry>& entries = state.ui.library_entries;
  for (const LibraryEntry& e : entries) {
    if (e.name == state.manifest.id && !e.damaged) return e.name;
  }
  for (const LibraryEntry& e : entries) {
    if (!e.damaged) return e.name;
  }
  return {};
}

void finish_move(AppState& state, const StorageMoveJob& job, Result<StorageMove, IoError> result) {
  if (!result) {
    std::fprintf(stderr, "[Storage] Speicherort '%s' nicht nutzbar: %s\n", job.target.c_str(),
                 result.error().display().c_str());
    actions::toast(state, format_named(tr("Speicherort nicht nutzbar: {err}"), {{"err", result.error().display()}}));
    actions::request_redraw(state);
    return;
  }
  StorageMove move = std::move(result).value();
  state.lock.reset();
  state.storage_root = job.target;
  state.settings.storage_dir = job.to_default ? std::nullopt : std::optional<fs::path>(job.target);
  actions::save_settings(state);
  state.ui.storage_path = job.target.string();
  state.ui.custom_storage = state.settings.storage_dir.has_value();
  refresh_library(state.storage_root, state.ui);

  const std::string name = notebook_to_show(state);
  bool shown = true;
  if (!name.empty() && name == state.manifest.id) {
    follow_to(state, state.storage_root / name);
  } else {
    shown = open_instead(state, name);
    if (shown) refresh_library(state.storage_root, state.ui);
  }
  if (shown) {
    actions::toast(state, move.notebooks_copied > 0
                              ? format_named(tr("Speicherort geändert, {count} Notizbücher kopiert"),
                                             {{"count", move.notebooks_copied}})
                              : format_named(tr("Speicherort geändert: {path}"), {{"path", job.target}}));
  }
  actions::update_title(state);
  actions::request_redraw(state);
}

}  // namespace

bool start_storage_move(AppState& state, fs::path target, bool to_default) {
  if (state.storage_move) {
    actions::toast(state, std::string(tr("Speicherort wird schon verschoben …")));
    return false;
  }
  actions::finish_active_edit(state);
  if (state.autosave && !state.autosave->disabled) {
    if (Status<AutosaveError> flushed = flush_autosave(*state.autosave); !flushed) {
      std::string joined;
      for (const std::string& m : flushed.error().messages) joined += (joined.empty() ? "" : ", ") + m;
      std::fprintf(stderr, "[Autosave] Notebook not switched, saving failed: %s\n", joined.c_str());
      actions::toast(state, format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", joined}}));
      return false;
    }
  }
  auto [tx, rx] = make_channel<StorageMoveMessage>();
  platform::RedrawRequester redraw;
  if (state.window) redraw = state.window->redraw_requester();
  std::thread([from = state.storage_root, to = target, tx = std::move(tx), redraw]() mutable {
    pthread_setname_np(pthread_self(), "storage-move");
    Result<StorageMove, IoError> result = make_error(IoError::custom(IoErrorKind::Other, "?"));
    try {
      result = copy_storage_for_move(from, to, [&](MoveProgress p) {
        tx.send(p);
        redraw.request();
      });
    } catch (const std::exception& e) {
      result = make_error(IoError::custom(IoErrorKind::Other, e.what()));
    }
    tx.send(std::move(result));
    redraw.request();
  }).detach();
  state.storage_move = StorageMoveJob{std::move(target), to_default, Instant::clock::now(), std::move(rx)};
  state.ui.storage_move = MoveProgress{};
  return true;
}

void storage_move_step(AppState& state) {
  while (state.storage_move) {
    std::optional<StorageMoveMessage> message;
    const TryRecv got = state.storage_move->messages.try_recv(message);
    if (got == TryRecv::Empty) return;
    if (got == TryRecv::Disconnected) {
      state.storage_move.reset();
      state.ui.storage_move.reset();
      return;
    }
    if (auto* progress = std::get_if<MoveProgress>(&*message)) {
      state.ui.storage_move = *progress;
      if (Instant::clock::now() - state.storage_move->started >= kStorageMoveQuiet) {
        actions::toast(state, format_named(tr("Speicherort wird verschoben … {done}/{total}"),
                                           {{"done", progress->done}, {"total", progress->total}}));
        actions::request_redraw(state);
      }
      continue;
    }
    StorageMoveJob job = std::move(*state.storage_move);
    state.storage_move.reset();
    state.ui.storage_move.reset();
    finish_move(state, job, std::move(std::get<Result<StorageMove, IoError>>(*message)));
  }
}

}  // namespace tavrin
