/*
 * Copies the library on a detached worker thread and switches the running program to the new root
 * when the result arrives. start_storage_move saves pending changes, starts the worker and keeps
 * the channel's receiving end in state.workers.storage_move, whose presence also marks a move as
 * running. storage_move_step drains the channel and passes the final result to finish_move. Root,
 * settings, library and open notebook change in finish_move after the copy has succeeded, so a
 * failed copy leaves them as they were.
 */
#include "app/storage_move.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/app_state.h"
#include "app/notebook_switch.h"
#include "app/text_layout.h"
#include "autosave/notebook_access.h"
#include "i18n/i18n.h"
#include "interface/library_refresh.h"
#include "storage/notebook_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The notebook to show in the new root: the open one when it is there and sound, else the
// first sound one; empty: a new one is made.
std::string notebook_to_show(const AppState& state) {
  // Reads the library list, so the list must already have been refreshed for the new root. The
  // open notebook is matched by folder name because notebook_dir still points into the old root.
  const std::vector<LibraryEntry>& entries = state.ui.library_view.library_entries;
  const std::string open = state.notebook.notebook_dir.filename().string();
  for (const LibraryEntry& e : entries) {
    if (e.name == open && !e.damaged) return e.name;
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
    actions::error_toast(state, format_named(tr("Speicherort nicht nutzbar: {err}"), {{"err", result.error().display()}}));
    actions::request_redraw(state);
    return;
  }
  StorageMove move = std::move(result).value();
  // Gives up the lock on the notebook in the old root before the root changes. The error return
  // above comes first, so a failed copy keeps the lock.
  state.notebook.lock.reset();
  state.notebook.storage_root = job.target;
  // An empty setting stands for the default location, so moving back there removes the stored path
  // instead of writing it out.
  state.settings.storage_dir = job.to_default ? std::nullopt : std::optional<fs::path>(job.target);
  actions::save_settings(state);
  state.ui.panels.storage_path = job.target.string();
  refresh_library_now(state);

  const std::string toast = move.notebooks_copied > 0
                                ? format_named(tr("Speicherort geändert, {count} Notizbücher kopiert"),
                                               {{"count", move.notebooks_copied}})
                                : format_named(tr("Speicherort geändert: {path}"), {{"path", job.target}});
  const std::string name = notebook_to_show(state);
  if (!name.empty() && name == state.notebook.notebook_dir.filename().string()) {
    // The same notebook, now in the new root: the document in memory stays, with what was
    // edited during the copy.
    NotebookManifest manifest = state.notebook.manifest;
    // The library entry has the open notebook's name, so its files are not read again: a reload
    // would lose edits made in memory while the copy ran.
    install_notebook(state, state.notebook.storage_root / name, std::move(state.notebook.document), std::move(manifest),
                     storage_location_steps(toast, true));
    return;
  }
  fs::path dir = state.notebook.storage_root / name;
  // Both ways to get a notebook, creating one when no sound one exists and opening an existing
  // one, end in the same Result, so one error branch serves both. The creating branch also sets
  // dir, because the folder is chosen by create_notebook_dir.
  Result<OpenedNotebook, StorageError> opened = [&]() -> Result<OpenedNotebook, StorageError> {
    if (name.empty()) {
      Result<CreatedNotebook, StorageError> made = create_notebook_dir(state.notebook.storage_root, tr("Standard-Notizbuch"));
      if (!made) return make_error(made.error());
      dir = made->dir;
      return OpenedNotebook{std::move(made->doc), std::move(made->manifest)};
    }
    return open_notebook(state.notebook.storage_root / name, app_text_layouter());
  }();
  if (!opened) {
    if (state.notebook.autosave) set_autosave_disabled(*state.notebook.autosave, true);
    std::fprintf(stderr, "[Storage] Notizbuch am neuen Speicherort nicht geöffnet: %s\n", opened.error().display().c_str());
    actions::error_toast(state, format_named(tr("Fehler beim Öffnen: {err}"), {{"err", opened.error().display()}}));
    actions::request_redraw(state);
    return;
  }
  install_notebook(state, dir, std::move(opened->doc), std::move(opened->manifest), storage_location_steps(toast, false));
}

}  // namespace

bool start_storage_move(AppState& state, fs::path target, bool to_default) {
  // One move at a time: a second job would overwrite the receiver through which the first worker
  // reports.
  if (state.workers.storage_move) {
    actions::error_toast(state, std::string(tr("Speicherort wird schon verschoben …")));
    return false;
  }
  actions::finish_active_edit(state);
  // A failed save stops the move before the copy starts, so the old root stays in use. Without
  // autosave, or with it disabled, there is nothing to flush here.
  if (state.notebook.autosave && !state.notebook.autosave->disabled) {
    if (Status<AutosaveError> flushed = flush_autosave(*state.notebook.autosave); !flushed) {
      std::string joined;
      for (const std::string& m : flushed.error().messages) joined += (joined.empty() ? "" : ", ") + m;
      std::fprintf(stderr, "[Autosave] Notebook not switched, saving failed: %s\n", joined.c_str());
      actions::error_toast(state, format_named(tr("Nicht gewechselt, Speichern fehlgeschlagen: {err}"), {{"err", joined}}));
      return false;
    }
  }
  auto [tx, rx] = make_channel<StorageMoveMessage>();
  platform::RedrawRequester redraw;
  if (state.window) redraw = state.window->redraw_requester();
  // The worker gets its own copies of both paths and no reference to AppState. `to` has to be a
  // copy because target is moved into the job below while the thread may already be running.
  std::thread([from = state.notebook.storage_root, to = target, tx = std::move(tx), redraw]() mutable {
    pthread_setname_np(pthread_self(), "storage-move");
    Result<StorageMove, IoError> result = make_error(IoError::custom(IoErrorKind::Other, "?"));
    try {
      // Each report is followed by a redraw request, so the event loop wakes up and the idle step
      // can read the channel.
      result = copy_storage_for_move(from, to, [&](MoveProgress p) {
        tx.send(p);
        redraw.request();
      });
    } catch (const std::exception& e) {
      // An exception leaving the thread function would end the whole program, so it becomes an
      // ordinary failed result.
      result = make_error(IoError::custom(IoErrorKind::Other, e.what()));
    }
    tx.send(std::move(result));
    redraw.request();
  }).detach();
  state.workers.storage_move = StorageMoveJob{std::move(target), to_default, Instant::clock::now(), std::move(rx)};
  state.ui.panels.storage_move = MoveProgress{};
  return true;
}

void storage_move_step(AppState& state) {
  // Takes everything waiting in one call, so several queued progress reports do not need one idle
  // step each.
  while (state.workers.storage_move) {
    std::optional<StorageMoveMessage> message;
    const TryRecv got = state.workers.storage_move->messages.try_recv(message);
    if (got == TryRecv::Empty) return;
    // The sender is gone without a final result. The job is dropped, which lets a new move start.
    if (got == TryRecv::Disconnected) {
      state.workers.storage_move.reset();
      state.ui.panels.storage_move.reset();
      return;
    }
    if (auto* progress = std::get_if<MoveProgress>(&*message)) {
      state.ui.panels.storage_move = *progress;
      // The panel gets every report, the toast waits: a report after 250 ms updates the panel
      // alone, one after 400 ms also shows the toast.
      if (Instant::clock::now() - state.workers.storage_move->started >= kStorageMoveQuiet) {
        actions::toast(state, format_named(tr("Speicherort wird verschoben … {done}/{total}"),
                                           {{"done", progress->done}, {"total", progress->total}}));
        actions::request_redraw(state);
      }
      continue;
    }
    // Moves the job out and clears both states before finishing, so the program no longer counts
    // as moving while finish_move runs, and the loop ends afterwards.
    StorageMoveJob job = std::move(*state.workers.storage_move);
    state.workers.storage_move.reset();
    state.ui.panels.storage_move.reset();
    finish_move(state, job, std::move(std::get<Result<StorageMove, IoError>>(*message)));
  }
}

}  // namespace tavrin
