#include "app/quit.h"

#include <cstdio>

#include "app/actions/effects.h"
#include "app/pointer.h"
#include "autosave/recovery.h"

namespace tavrin {
namespace {

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Flush, stop and join; true when nothing is left unsaved. Without an autosave nothing waits.
bool shut_down_autosave(AppState& state) {
  state.ui.windows.quit_dialog.reset();
  if (!state.notebook.autosave) return true;
  auto done = shutdown_autosave(*state.notebook.autosave);
  if (done) return true;
  state.ui.windows.quit_dialog = std::move(done).error();
  return false;
}

}  // namespace

void request_quit(AppState& state, platform::ActiveEventLoop& loop) {
  finish_mouse_stroke(state);
  actions::finish_active_edit(state);
  say("[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...");
  if (shut_down_autosave(state)) {
    loop.exit();
    return;
  }
  std::fprintf(stderr, "[Shutdown-Fehler] Konnte nicht geordnet beenden: %s\n",
               state.ui.windows.quit_dialog->display().c_str());
  actions::request_redraw(state);
}

void retry_quit(AppState& state, platform::ActiveEventLoop& loop) {
  say("[Shutdown] Wiederhole Speichern vor Beenden...");
  if (shut_down_autosave(state)) {
    loop.exit();
    return;
  }
  actions::request_redraw(state);
}

void emergency_export_quit(AppState& state, platform::ActiveEventLoop& loop) {
  // Without an autosave nothing waits to be saved, and no dialog offers this.
  if (!state.notebook.autosave) return;
  auto exported = emergency_export(*state.notebook.autosave, state.notebook.document);
  if (exported) {
    // Nothing written, nothing to find: the program ends. Otherwise the person learns where
    // the copies are before it ends, in a window whose button ends it.
    if (exported->empty()) {
      loop.exit();
      return;
    }
    state.ui.windows.quit_dialog.reset();
    state.ui.windows.emergency_export_done =
        UiWindows::EmergencyExportDone{exported->front().parent_path(), exported->size()};
    actions::request_redraw(state);
    return;
  }
  if (state.ui.windows.quit_dialog) state.ui.windows.quit_dialog->messages.push_back(std::move(exported).error());
  actions::request_redraw(state);
}

void force_quit(platform::ActiveEventLoop& loop) {
  say("[Shutdown] Beenden erzwungen trotz ungespeicherter Änderungen.");
  loop.exit();
}

}  // namespace tavrin
