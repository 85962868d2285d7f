// The headless rules of touch input: the compositor times of touches (the window layer's touch
// hook queues one record per touch event), the glide after a fast one-finger pan, and palm
// rejection, which keeps fingers away while the pen is near or has just left.
//
// Palm rejection has two halves. The shared `PalmRejection` instant, written by the pen step
// and read by the touch hook, drops touch events while it lies ahead; the touch handler itself
// marks a finger as palm at its finger-down (pen near, or left less than 0.7 s ago) and ignores
// it for its whole life. A focus loss clears both, so touch is never dead afterwards.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "editing/tool.h"
#include "geometry/vocabulary.h"
#include "settings/ui_settings.h"

namespace tavrin {

// One touch event as the compositor timed it.
enum class TouchRecordPhase : uint8_t { Started = 0, Moved = 1, Ended = 2, Cancelled = 3, None = 0xff };
struct TouchRecord {
  uint64_t id = 0;
  TouchRecordPhase phase = TouchRecordPhase::None;
  uint32_t time_ms = 0;  // the compositor's clock
};

// The records of the touch hook, oldest first; full at 256, when the oldest is dropped.
class TouchRecordQueue {
 public:
  static constexpr size_t kCapacity = 256;
  void push(TouchRecord record);
  // Takes records from the front until the first of this id and phase (its time given) or one
  // of phase None (none given); every record passed over is dropped.
  std::optional<uint32_t> take_time(uint64_t id, TouchRecordPhase phase);
  size_t size();

 private:
  std::mutex mutex_;
  std::deque<TouchRecord> records_;
};

// The process-wide queue the window layer's touch hook fills.
TouchRecordQueue& touch_records();

// The event time of a touch: the base instant plus the compositor's milliseconds since the base
// record, read as a signed 32-bit difference; `now` without a record, without a base, or for a
// time before the base.
struct TouchTimeBase {
  Instant at;
  uint32_t time_ms = 0;
};
Instant touch_event_time(std::optional<uint32_t> record_ms, const std::optional<TouchTimeBase>& base, Instant now);

// Until when touch is dropped; none at start.
class PalmRejection {
 public:
  void set(std::optional<Instant> until);
  bool blocks(Instant now);

 private:
  std::mutex mutex_;
  std::optional<Instant> until_;
};
PalmRejection& palm_rejection();

// How long after the pen left a new finger still counts as palm.
inline constexpr auto kPalmAfterPen = std::chrono::milliseconds(700);
// What the pen's arrival blocks touch for: until it leaves.
inline constexpr auto kPalmWhilePenNear = std::chrono::hours(24);

// Whether a finger that goes down now is palm.
bool finger_is_palm(bool pen_stroke, bool pen_near, std::optional<Instant> pen_left_at, Instant now);

// The measured speed of a one-finger pan, and the glide it starts.
struct FlingSample {
  Instant time;
  Vec2 total;  // sum of all pan deltas since the reset
};
struct FlingTracker {
  std::deque<FlingSample> samples;
  std::optional<Instant> last_time;
  Vec2 velocity;  // pixels per second
  bool active = false;
};

// The speed below which a lift does not glide, and the idle to the lift that makes it stale.
inline constexpr float kFlingMinSpeed = 250.0f;
inline constexpr auto kFlingStale = std::chrono::milliseconds(120);
inline constexpr auto kFlingWindow = std::chrono::milliseconds(100);

void reset_fling_tracker(FlingTracker& fling);
void track_fling_sample(FlingTracker& fling, Instant time, Vec2 delta);
// The velocity at the lift; the tracker glides when it is fast and fresh.
Vec2 finish_fling(FlingTracker& fling, Instant lift);

// The speed at which a glide stops, and how fast it decays (per second).
inline constexpr float kGlideStopSpeed = 40.0f;
inline constexpr float kGlideDecay = 2.5f;

// One step of an active glide at `now`: the velocity decays by exp(-2.5 dt) (dt at most 0.1 s)
// and the view moves by the exact integral of the step, in screen pixels; the glide stops
// below 40 px/s (after this last move). Nothing while no glide is active.
std::optional<Vec2> glide_step(FlingTracker& fling, Instant now);

// A finger's pressure: 0.5 without a force from the window layer, else the force held to 0 … 1
// through the pressure curve (not finite: 0).
float finger_pressure(std::optional<float> force, const PressureCurve& curve);

// What the glide diagnostics report of one one-finger pan: its moves, their summed length
// (pixels), and the process and event time of the last one.
struct PanStats {
  uint32_t moves = 0;
  float length = 0.0f;
  std::optional<Instant> last_process;
  std::optional<Instant> last_event;
};
void count_pan_move(PanStats& stats, Vec2 delta, Instant process_now, Instant event_time);

// The line printed at the lift of a panning finger (without the newline): its speed, whether it
// glides, and the pan's moves; `had_record` tells whether the touch hook timed this event.
std::string fling_lift_line(Vec2 velocity, bool gliding, const PanStats& stats, Instant process_now,
                            Instant event_time, bool had_record);

// A single finger that may become a long press, which opens the canvas menu where it rests
// (after the wake-up's long-press delay).
struct LongPress {
  Instant since;
  uint64_t id = 0;
  Vec2 at;  // screen pixels where it went down
};
// How far (pixels per unit of scale factor) the finger may wander and still press long.
inline constexpr float kLongPressSlop = 10.0f;

// Whether a move keeps the long press: the same finger, within the slop of where it went down.
bool long_press_holds(const LongPress& press, uint64_t id, Vec2 p, float scale);

// Which fingers draw (with touch drawing on) rather than pan, and which may press long.
enum class FingerUse : uint8_t { Pan, Tool };
// `on_selection`: the select tool's finger lands on the selection or a stroke.
FingerUse choose_finger_use(bool read_only, bool touch_draw, Tool tool, bool on_selection);
bool finger_may_press_long(bool read_only, bool touch_draw, Tool tool);

// The fingers palm rejection and the interface hold apart from the page.
struct TouchFilter {
  std::set<uint64_t> palm_ids;
  std::set<uint64_t> ui_ids;
};

// What becomes of one touch event before the page sees it.
enum class TouchRoute : uint8_t { Palm, Interface, Page };

// Sorts the event's finger: a finger-down while palm rules hold joins the palm set; a palm or
// interface finger stays so until it ends (and leaves its set then). `on_interface` is asked
// only for a finger-down that is not palm.
TouchRoute route_touch(TouchFilter& filter, uint64_t id, TouchRecordPhase phase, bool palm_now, bool on_interface);

// The pen came near: every page finger is palm from now until it lifts.
void fingers_become_palm(TouchFilter& filter, std::vector<uint64_t> page_fingers);

// Focus lost: no finger stays palm and the shared block ends.
void reset_palm_rejection(TouchFilter& filter, std::optional<Instant>& pen_left_at);

}  // namespace tavrin
