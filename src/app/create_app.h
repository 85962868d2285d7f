// Start-up: builds the application state on the first resume, in order: settings,
// interface language, window, GPU canvas, fling diagnostics. Any failure ends start-up with
// that error; there is no partly built state.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "app_error.h"
#include "base/result.h"
#include "platform/event_loop.h"

namespace tavrin {

inline constexpr uint32_t kWindowWidth = 1280;  // logical pixels
inline constexpr uint32_t kWindowHeight = 850;

Result<std::unique_ptr<AppState>, AppError> create_app(platform::ActiveEventLoop& loop);

// The canvas for the window: initial fit of an A4 page, the GPU instance on the window's
// display, its surface, adapter, device, targets and pipelines. The error is already in the
// form start-up returns (the no-adapter text translated).
Result<Canvas, AppError> create_canvas(std::shared_ptr<platform::Window> window);

}  // namespace tavrin
