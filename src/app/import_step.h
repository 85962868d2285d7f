// The frame's half of an import: each notebook that came back from the import thread is filed
// in the library folder it was started from and opened; a failure is shown in one toast.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "app/app_state.h"
#include "base/clock.h"
#include "export/export_job.h"
#include "import/import_thread.h"
#include "import/imported.h"
#include "interface/ui_overlays.h"

namespace tavrin {

void install_finished_imports(AppState& state);

// An import or export shows its progress once it has run this long.
inline constexpr auto kWorkQuiet = std::chrono::milliseconds(500);

// The line of the oldest export, else the oldest import, that has run for kWorkQuiet, for the
// progress panel with its cancel button; none while nothing has run that long.
std::optional<WorkProgress> work_progress_view(const ImportJobs& jobs, std::span<const ExportUnderWay> exports,
                                               Instant now);

// The kinds an import could name among the items it left out, for its toast: " (2 Bilder,
// 1 Audioaufnahme)" in the interface language; empty when it named none.
std::string skipped_kinds_text(const SkippedCounts& kinds);

}  // namespace tavrin
