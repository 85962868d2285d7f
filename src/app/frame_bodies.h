// The bodies the interface pass hosts, bound to the application state for one frame: panels
// and windows whose contents read state the interface record does not hold (the library, the
// stamps, the file system) get it here.
#pragma once

#include "app/app_state.h"
#include "ui/frame.h"

namespace tavrin {

// The bodies of this frame; each captures `state` by reference and lives only for the pass.
ui::FrameBodies frame_bodies(AppState& state);

}  // namespace tavrin
