#include "app/about_to_wait.h"

namespace tavrin {

WakeupInputs wakeup_inputs(const AppState& state, Instant now) {
  WakeupInputs in;
  in.now = now;
  in.redraw_at = state.redraw_at;
  return in;
}

void run_idle_tasks(AppState& state, platform::ActiveEventLoop& loop) {
  const Instant now = system_monotonic_clock().now();
  // The frame's redraw deadline.
  if (take_due_redraw(state.redraw_at, now)) state.window->request_redraw();
  // Last: when to wake next.
  loop.set_control_flow(choose_wakeup(wakeup_inputs(state, now)));
}

}  // namespace tavrin
