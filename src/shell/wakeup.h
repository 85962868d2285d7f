// When the event loop wakes next: the last decision of every idle step. While something moves
// on screen or a save is pending the loop ticks every 8 ms; otherwise it sleeps until the
// earliest deadline, or until the next event when there is none.
//
// The decision is a pure function of `WakeupInputs`, which the idle step fills from the
// application state; the deadlines' meaning belongs to the modules that set them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/clock.h"

namespace tavrin {

inline constexpr std::chrono::milliseconds kBusyTick{8};
inline constexpr std::chrono::milliseconds kLongPressDelay{500};
inline constexpr std::chrono::milliseconds kSyncPoll{500};
inline constexpr std::chrono::milliseconds kOcrPoll{120};
inline constexpr std::chrono::milliseconds kUpdatePoll{100};

struct WakeupInputs {
  Instant now;

  // Each of these keeps the loop at the 8 ms tick.
  bool autosave_pending = false;  // save status Unsaved or Saving
  bool live_stroke = false;
  bool shape_snapped = false;     // a snapped live stroke no longer needs the tick
  bool pen_stroke = false;
  bool pen_near = false;
  bool fling_active = false;
  bool finger_on_canvas = false;  // touch_points not empty

  // Deadlines, earliest wins; in this order on a tie.
  std::optional<Instant> redraw_at;         // the frame's requested redraw time
  std::optional<Instant> long_press_start;  // wakes 500 ms after it
  std::optional<Instant> math_assist_due;
  std::optional<Instant> disk_watch_next_check;
  bool sync_busy = false;        // Connecting, WaitingForLogin or Syncing: now + 500 ms
  bool ocr_busy = false;         // model downloading, or installed and indexing: now + 120 ms
  std::optional<Instant> ocr_queued_due;  // a queued page recognition, when ocr_busy is not set
  bool update_busy = false;      // release check or update download running: now + 100 ms
};

enum class WakeReason : uint8_t {
  NextEvent,  // no deadline: wait for the next event
  BusyTick,
  RedrawAt,
  LongPress,
  MathAssist,
  DiskWatch,
  Sync,
  Ocr,
  Update,
};

struct Wakeup {
  bool wait_until = false;  // false: wait for the next event without a deadline
  Instant at{};
  WakeReason reason = WakeReason::NextEvent;
};

Wakeup choose_wakeup(const WakeupInputs& in);

// The idle step's redraw deadline: true (and the deadline cleared) when it has come.
bool take_due_redraw(std::optional<Instant>& redraw_at, Instant now);

}  // namespace tavrin
