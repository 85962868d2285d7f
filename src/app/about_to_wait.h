// The idle step, run each time the event loop is about to sleep: due timers, then the choice
// of the next wake-up.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "shell/wakeup.h"

namespace tavrin {

void run_idle_tasks(AppState& state, platform::ActiveEventLoop& loop);

// The autosave's turn: the worker's answers collected, the saves that are due sent. Run by the
// idle step and again before every frame is drawn, so that a due save waits at most for the
// frame in progress, not for a round of events and frames.
void autosave_step(AppState& state);

// The wake-up inputs as the state stands now.
WakeupInputs wakeup_inputs(const AppState& state, Instant now);

}  // namespace tavrin
