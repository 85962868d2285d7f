// The frame's half of an import: each notebook that came back from the import thread is filed
// in the library folder it was started from and opened; a failure is shown in one toast.
#pragma once

#include "app/app_state.h"

namespace tavrin {

void install_finished_imports(AppState& state);

}  // namespace tavrin
