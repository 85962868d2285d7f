// The idle step, run each time the event loop is about to sleep: due timers, then the choice
// of the next wake-up.
#pragma once

#include "app/app_state.h"
#include "platform/event_loop.h"
#include "shell/wakeup.h"

namespace tavrin {

void run_idle_tasks(AppState& state, platform::ActiveEventLoop& loop);

// The wake-up inputs as the state stands now.
WakeupInputs wakeup_inputs(const AppState& state, Instant now);

}  // namespace tavrin
