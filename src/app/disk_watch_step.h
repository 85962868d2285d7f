// The idle step's part of the disk watch: a fresh watch when another notebook is open, the
// check every 3 s while nothing is unsaved and no edit is under way, and what the user sees of
// its outcome (the page redrawn, toasts, the title).
#pragma once

#include "app/app_state.h"
#include "base/clock.h"

namespace tavrin {

void disk_watch_step(AppState& state, Instant now);

}  // namespace tavrin
