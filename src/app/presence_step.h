// The idle step's presence files: this device's own file in a shared notebook on every step,
// and on a tick the other devices' files into the interface's list.
#pragma once

#include "app/app_state.h"

namespace tavrin {

// `tick`: the other devices' files are due (at most every 3 s).
void presence_step(AppState& state, bool tick);

}  // namespace tavrin
