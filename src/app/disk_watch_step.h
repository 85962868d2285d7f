// The idle step's part of the disk watch: a fresh watch when another notebook is open, the
// check every 3 s while nothing is unsaved and no edit is under way, and what the user sees of
// its outcome (the page redrawn, toasts, the title).
#pragma once

#include "app/app_state.h"
#include "base/clock.h"

namespace tavrin {

// A fresh watch when another notebook is open; true when its next check has come (a tick).
bool disk_watch_tick(AppState& state, Instant now);

// On a tick: the check, unless unsaved changes or an edit put it off by 3 s.
void outside_changes_step(AppState& state, Instant now);

}  // namespace tavrin
