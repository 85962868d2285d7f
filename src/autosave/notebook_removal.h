// Letting go of the open notebook's directory before it is taken away (moved to the trash).
//
// Everything pending is written first; what still cannot be written is kept as recovery
// copies; then the autosave is switched off, so that no later edit, retry or restarted worker
// writes into the directory's old path and brings an empty notebook back under its name. The
// next notebook switches the autosave on again when it takes its lock.
#pragma once

#include <optional>
#include <string>

#include "autosave/autosave.h"
#include "base/wall_clock.h"

namespace tavrin {

// The flush's failure messages joined by ", ", when it failed (the caller reports them).
std::optional<std::string> release_autosave_for_removal(Autosave& autosave,
                                                        const WallClock& clock = system_wall_clock());

}  // namespace tavrin
