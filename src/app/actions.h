// The action dispatcher: every request of the interface, and of the window-event handling
// between frames, reaches the application state here, on the UI thread, one action at a time.
#pragma once

#include <vector>

#include "app/app_state.h"
#include "model/page_records.h"
#include "platform/event_loop.h"
#include "interface/action.h"

namespace tavrin {

// The frame's PDF pages whose sidebar thumbnails are missing; RequestPdfThumbnails replaces it.
using ThumbnailRequests = std::vector<PdfBackground>;

// Runs one action to completion. It never fails as a whole: an action whose target is gone does
// nothing, a failed operation says so in a toast or a console line. Quitting actions ask `loop`
// to exit, which takes effect after the frame.
void apply_action(AppState& state, UiAction action, ThumbnailRequests& thumbnails, platform::ActiveEventLoop& loop);

// Runs a frame's list front to back, each action seeing what the earlier ones left.
void apply_actions(AppState& state, ActionList list, ThumbnailRequests& thumbnails, platform::ActiveEventLoop& loop);

}  // namespace tavrin
