// Quitting: the orderly shutdown on a close request or Ctrl+Q, and the quit dialog's ways on
// when it failed: retry, emergency export, quit anyway.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"

namespace tavrin {

// Finishes the active edit, saves everything and stops the autosave worker, then ends the
// loop. When the autosave fails the program keeps running and the quit dialog shows the error.
void request_quit(AppState& state, platform::ActiveEventLoop& loop);

// The dialog's "try again": the shutdown once more; a new failure replaces the dialog's error.
void retry_quit(AppState& state, platform::ActiveEventLoop& loop);

// The dialog's emergency export: every unsaved page as a recovery file; a window then says
// where they are, and its button ends the loop (with nothing written the loop ends at once). A
// failure keeps the program running and adds its line to the dialog's messages.
void emergency_export_quit(AppState& state, platform::ActiveEventLoop& loop);

// The dialog's "quit anyway": ends the loop without saving.
void force_quit(platform::ActiveEventLoop& loop);

}  // namespace tavrin
