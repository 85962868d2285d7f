// Start-up: builds the application state on the first resume, in order: settings, interface
// language, window, GPU canvas, storage root, trash purge, the notebook (opened, or created as
// "default"), the autosave worker, the interface's copies of the settings, the notebook lock,
// paper colour and live-stroke style, fling diagnostics, window title and the banner. A failure
// ends start-up with that error; there is no partly built state.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "base/build_trust.h"
#include "shell/app_error.h"
#include "base/result.h"
#include "platform/event_loop.h"

namespace tavrin {

inline constexpr uint32_t kWindowWidth = 1280;  // logical pixels
inline constexpr uint32_t kWindowHeight = 850;

// `trust` is the build's: the updater's key, and whether the environment may replace the
// update and language pack sources.
Result<std::unique_ptr<AppState>, AppError> create_app(platform::ActiveEventLoop& loop, const BuildTrust& trust);

// The canvas for the window: initial fit of an A4 page, the GPU instance on the window's
// display, its surface, adapter, device, targets and pipelines. The error is already in the
// form start-up returns (the no-adapter text translated).
Result<std::unique_ptr<gpu::Canvas>, AppError> create_canvas(const platform::Window& window);

// The storage root: the storage_dir setting exactly as stored, else {data_dir}/notebooks, else
// the relative ./data/notebooks.
std::filesystem::path storage_root_from(const UiSettings& settings);

}  // namespace tavrin
