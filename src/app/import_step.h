// The frame's half of an import: each notebook that came back from the import thread is filed
// in the library folder it was started from and opened; a failure is shown in one toast.
#pragma once

#include <string>

#include "app/app_state.h"
#include "import/imported.h"

namespace tavrin {

void install_finished_imports(AppState& state);

// The kinds an import could name among the items it left out, for its toast: " (2 Bilder,
// 1 Audioaufnahme)" in the interface language; empty when it named none.
std::string skipped_kinds_text(const SkippedCounts& kinds);

}  // namespace tavrin
