// The idle step's update messages: the release check's and the download's messages move the
// updater's state, and the window is redrawn when the state changed, or, while a check or a
// download runs with the update centre open, on every step, so its spinner and bar move.
#pragma once

#include "app/app_state.h"

namespace tavrin {

// True when a redraw was wanted (and asked of the window, when there is one).
bool update_step(AppState& state);

// Applies the update jobs' messages; a download that came back cancelled is told in a toast.
// True when the updater's state changed.
bool poll_updates(AppState& state);

}  // namespace tavrin
