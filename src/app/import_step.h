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
#include "ocr/ocr_state.h"
#include "update/updater.h"

namespace tavrin {

void install_finished_imports(AppState& state);

// An import, export or download shows its progress once it has run this long.
inline constexpr auto kWorkQuiet = std::chrono::milliseconds(500);

// The line of the oldest export, else the oldest import, else the update's download, else the
// language pack's, that has run for kWorkQuiet, for the progress panel with its cancel button;
// none while nothing has run that long. `updater` is none without an update centre.
std::optional<WorkProgress> work_progress_view(const ImportJobs& jobs, std::span<const ExportUnderWay> exports,
                                               const Updater* updater, const OcrState& ocr, Instant now);

// The panel's "Abbrechen": every import, export and download under way is asked to stop; each
// comes back cancelled and removes what it wrote.
void cancel_work_under_way(AppState& state);

// The kinds an import could name among the items it left out, for its toast: " (2 Bilder,
// 1 Audioaufnahme)" in the interface language; empty when it named none.
std::string skipped_kinds_text(const SkippedCounts& kinds);

}  // namespace tavrin
