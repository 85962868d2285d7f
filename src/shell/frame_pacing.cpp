/*
 * Computes when a redraw may be drawn from the last frame's start and the refresh period, and
 * judges by a present's duration whether the swap already waits.
 */
#include "shell/frame_pacing.h"

namespace tavrin {

std::chrono::nanoseconds refresh_period(int refresh_hz) {
  const int hz = refresh_hz > 0 ? refresh_hz : kFallbackRefreshHz;
  return std::chrono::nanoseconds(std::chrono::seconds(1)) / hz;
}

Instant frame_due(const FramePacingInputs& in) {
  if (in.swap_waits || !in.last_frame || in.period <= std::chrono::nanoseconds::zero()) return in.now;
  const Instant due = *in.last_frame + in.period;
  // At 60 Hz the period is about 16.67 ms, so a redraw asked for 15.7 ms after the last frame is
  // drawn now.
  return due - kPacingSlack <= in.now ? in.now : due;
}

bool swap_waited(std::chrono::nanoseconds swap_time, std::chrono::nanoseconds period) {
  // At 60 Hz the threshold is about 4.17 ms.
  return period > std::chrono::nanoseconds::zero() && swap_time >= period / 4;
}

bool swap_waits_for_display(const SwapFacts& facts) {
  return facts.swap_interval > 0 && !facts.software_renderer && swap_waited(facts.swap_time, facts.period);
}

}  // namespace tavrin
