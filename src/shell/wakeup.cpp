/*
 * Reduces the loop's pending work to one wake-up time and its reason, with polled work turned into
 * deadlines counted from now.
 */
#include "shell/wakeup.h"

namespace tavrin {

Wakeup choose_wakeup(const WakeupInputs& in) {
  // A snapped stroke drops out of this test, but a nearby pen or another entry still holds the
  // tick.
  const bool moving = in.autosave_pending || (in.live_stroke && !in.shape_snapped) || in.pen_stroke ||
                      in.pen_near || in.fling_active || in.finger_on_canvas;
  if (moving) return Wakeup{true, in.now + kBusyTick, WakeReason::BusyTick};

  Wakeup best;
  auto consider = [&](std::optional<Instant> at, WakeReason reason) {
    // Strictly earlier only: of equal instants the one considered first stays.
    if (at && (!best.wait_until || *at < best.at)) best = Wakeup{true, *at, reason};
  };
  consider(in.redraw_at, WakeReason::RedrawAt);
  if (in.long_press_start) consider(*in.long_press_start + kLongPressDelay, WakeReason::LongPress);
  consider(in.math_assist_due, WakeReason::MathAssist);
  consider(in.disk_watch_next_check, WakeReason::DiskWatch);
  if (in.sync_busy) consider(in.now + kSyncPoll, WakeReason::Sync);
  if (in.ocr_busy) {
    consider(in.now + kOcrPoll, WakeReason::Ocr);
  } else {
    consider(in.ocr_queued_due, WakeReason::Ocr);
  }
  if (in.update_busy) consider(in.now + kUpdatePoll, WakeReason::Update);
  return best;
}

bool take_due_redraw(std::optional<Instant>& redraw_at, Instant now) {
  // A deadline equal to now counts as due; clearing it keeps the same instant from being reported
  // twice.
  if (!redraw_at || now < *redraw_at) return false;
  redraw_at.reset();
  return true;
}

}  // namespace tavrin
