#include "shell/wakeup.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

const Instant kNow = Instant{} + 3600s;

TEST(Wakeup, BusyTickTable) {
  struct Case {
    const char* name;
    std::function<void(WakeupInputs&)> set;
    bool tick;
  };
  const Case cases[] = {
      {"autosave pending", [](WakeupInputs& i) { i.autosave_pending = true; }, true},
      {"live stroke", [](WakeupInputs& i) { i.live_stroke = true; }, true},
      {"snapped live stroke", [](WakeupInputs& i) { i.live_stroke = i.shape_snapped = true; }, false},
      {"snapped flag alone", [](WakeupInputs& i) { i.shape_snapped = true; }, false},
      {"pen stroke", [](WakeupInputs& i) { i.pen_stroke = true; }, true},
      {"snapped pen stroke still ticks", [](WakeupInputs& i) { i.pen_stroke = i.live_stroke = i.shape_snapped = true; },
       true},
      {"pen near", [](WakeupInputs& i) { i.pen_near = true; }, true},
      {"fling", [](WakeupInputs& i) { i.fling_active = true; }, true},
      {"finger", [](WakeupInputs& i) { i.finger_on_canvas = true; }, true},
      {"tick beats an earlier deadline", [](WakeupInputs& i) { i.fling_active = true; i.redraw_at = kNow + 1ms; },
       true},
  };
  for (const Case& c : cases) {
    WakeupInputs in;
    in.now = kNow;
    c.set(in);
    const Wakeup w = choose_wakeup(in);
    if (c.tick) {
      EXPECT_TRUE(w.wait_until) << c.name;
      EXPECT_EQ(w.at, kNow + 8ms) << c.name;
      EXPECT_EQ(w.reason, WakeReason::BusyTick) << c.name;
    } else {
      EXPECT_FALSE(w.wait_until) << c.name;
    }
  }
}

TEST(Wakeup, EarliestDeadlineTable) {
  struct Case {
    const char* name;
    std::function<void(WakeupInputs&)> set;
    std::optional<std::chrono::nanoseconds> at;  // from now; none: wait for the next event
    WakeReason reason;
  };
  const Case cases[] = {
      {"nothing pending", [](WakeupInputs&) {}, std::nullopt, WakeReason::NextEvent},
      {"redraw time", [](WakeupInputs& i) { i.redraw_at = kNow + 250ms; }, 250ms, WakeReason::RedrawAt},
      {"redraw time in the past", [](WakeupInputs& i) { i.redraw_at = kNow - 5ms; }, -5ms, WakeReason::RedrawAt},
      {"long press 500 ms after the finger went down",
       [](WakeupInputs& i) { i.long_press_start = kNow - 200ms; }, 300ms, WakeReason::LongPress},
      {"math assist", [](WakeupInputs& i) { i.math_assist_due = kNow + 400ms; }, 400ms, WakeReason::MathAssist},
      {"disk watch", [](WakeupInputs& i) { i.disk_watch_next_check = kNow + 3s; }, 3000ms, WakeReason::DiskWatch},
      {"sync", [](WakeupInputs& i) { i.sync_busy = true; }, 500ms, WakeReason::Sync},
      {"ocr busy", [](WakeupInputs& i) { i.ocr_busy = true; }, 120ms, WakeReason::Ocr},
      {"ocr queued page", [](WakeupInputs& i) { i.ocr_queued_due = kNow + 1500ms; }, 1500ms, WakeReason::Ocr},
      {"ocr busy hides the queued page",
       [](WakeupInputs& i) { i.ocr_busy = true; i.ocr_queued_due = kNow + 10ms; }, 120ms, WakeReason::Ocr},
      {"update", [](WakeupInputs& i) { i.update_busy = true; }, 100ms, WakeReason::Update},
      {"update beats sync and ocr",
       [](WakeupInputs& i) { i.sync_busy = i.ocr_busy = i.update_busy = true; }, 100ms, WakeReason::Update},
      {"disk watch beats sync",
       [](WakeupInputs& i) { i.sync_busy = true; i.disk_watch_next_check = kNow + 499ms; }, 499ms,
       WakeReason::DiskWatch},
      {"tie keeps the first listed",
       [](WakeupInputs& i) { i.redraw_at = kNow + 500ms; i.sync_busy = true; }, 500ms, WakeReason::RedrawAt},
      {"tie between long press and math",
       [](WakeupInputs& i) { i.math_assist_due = kNow + 500ms; i.long_press_start = kNow; }, 500ms,
       WakeReason::LongPress},
      {"one nanosecond earlier wins",
       [](WakeupInputs& i) { i.redraw_at = kNow + 100ms; i.disk_watch_next_check = kNow + 100ms - 1ns; },
       100ms - 1ns, WakeReason::DiskWatch},
  };
  for (const Case& c : cases) {
    WakeupInputs in;
    in.now = kNow;
    c.set(in);
    const Wakeup w = choose_wakeup(in);
    EXPECT_EQ(w.reason, c.reason) << c.name;
    EXPECT_EQ(w.wait_until, c.at.has_value()) << c.name;
    if (c.at) {
      EXPECT_EQ(w.at, kNow + *c.at) << c.name;
    }
  }
}

TEST(Wakeup, SavedNotebookSleepsUntilTheNextDeadline) {
  WakeupInputs in;
  in.now = kNow;
  in.autosave_pending = true;
  in.disk_watch_next_check = kNow + 2s;
  EXPECT_EQ(choose_wakeup(in).at, kNow + 8ms);
  in.autosave_pending = false;
  EXPECT_EQ(choose_wakeup(in).at, kNow + 2s);
}

TEST(Wakeup, RedrawDeadlineIsTakenOnceItHasCome) {
  std::optional<Instant> at = kNow + 10ms;
  EXPECT_FALSE(take_due_redraw(at, kNow));
  EXPECT_TRUE(at.has_value());
  EXPECT_TRUE(take_due_redraw(at, kNow + 10ms));
  EXPECT_FALSE(at.has_value());
  EXPECT_FALSE(take_due_redraw(at, kNow + 1s));
}

// The idle loop while a save is pending: it wakes on the busy tick, and the one redraw deadline
// it holds (a toast's fade) asks for one frame, not one per tick.
TEST(Wakeup, APendingSaveTicksWithoutAskingForFrames) {
  std::optional<Instant> redraw_at = kNow + 100ms;
  Instant now = kNow;
  int redraws = 0;
  int wakes = 0;
  while (now < kNow + 2s) {
    if (take_due_redraw(redraw_at, now)) ++redraws;
    WakeupInputs in;
    in.now = now;
    in.autosave_pending = true;
    in.redraw_at = redraw_at;
    const Wakeup w = choose_wakeup(in);
    ASSERT_EQ(w.reason, WakeReason::BusyTick);
    now = w.at;
    ++wakes;
  }
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(wakes, 250);
}

}  // namespace
}  // namespace tavrin
