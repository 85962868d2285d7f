/*
 * Decides what a finger does and when it did it, without drawing or scrolling anything itself. A
 * touch event gets its time from the queued records, then a route: palm, interface or page. The
 * deltas of a panning finger feed the fling tracker, the lift turns them into a velocity, and each
 * later step consumes that velocity until the glide stops. The record queue and the palm instant
 * are shared by the whole process and guarded by their own mutexes; the filter and the tracker
 * have no lock and belong to the caller.
 */
#include "interface/touch_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interface/more_functions.h"

namespace tavrin {

void TouchRecordQueue::push(TouchRecord record) {
  std::lock_guard lock(mutex_);
  if (records_.size() >= kCapacity) records_.pop_front();
  records_.push_back(record);
}

// Ask in the order the events arrived, since the search discards what it passes. With Started,
// Moved and Ended of finger 1 queued, asking for Ended drops the other two; asking for a record
// that is not there empties the queue, unless a None record stops it.
std::optional<uint32_t> TouchRecordQueue::take_time(uint64_t id, TouchRecordPhase phase) {
  std::lock_guard lock(mutex_);
  while (!records_.empty()) {
    const TouchRecord r = records_.front();
    records_.pop_front();
    // The None record is used up too, but those behind it stay for the next call.
    if (r.phase == TouchRecordPhase::None) return std::nullopt;
    if (r.phase == phase && r.id == id) return r.time_ms;
  }
  return std::nullopt;
}

size_t TouchRecordQueue::size() {
  std::lock_guard lock(mutex_);
  return records_.size();
}

TouchRecordQueue& touch_records() {
  static TouchRecordQueue* queue = new TouchRecordQueue;  // the hook may run until exit
  return *queue;
}

Instant touch_event_time(std::optional<uint32_t> record_ms, const std::optional<TouchTimeBase>& base, Instant now) {
  if (!record_ms || !base) return now;
  // The unsigned subtraction wraps, so the difference survives an overflow of the 32-bit clock:
  // base 4294967290 and record 10 give 16 ms. A record 5 ms before the base reads as -5 and falls
  // back to `now`.
  const int32_t d = static_cast<int32_t>(*record_ms - base->time_ms);
  if (d < 0) return now;
  return base->at + std::chrono::milliseconds(d);
}

void PalmRejection::set(std::optional<Instant> until) {
  std::lock_guard lock(mutex_);
  until_ = until;
}

bool PalmRejection::blocks(Instant now) {
  std::lock_guard lock(mutex_);
  return until_ && *until_ > now;
}

PalmRejection& palm_rejection() {
  static PalmRejection* value = new PalmRejection;
  return *value;
}

bool finger_is_palm(bool pen_stroke, bool pen_near, std::optional<Instant> pen_left_at, Instant now) {
  if (pen_stroke || pen_near) return true;
  // A time ahead of now (a clock step) counts as just left.
  return pen_left_at && (*pen_left_at > now || now - *pen_left_at < kPalmAfterPen);
}

void reset_fling_tracker(FlingTracker& fling) {
  fling.samples.clear();
  fling.last_time.reset();
  fling.velocity = Vec2{};
  fling.active = false;
}

// Samples hold running totals, so the distance between any two is one subtraction. A new sample
// also ends a running glide: the finger has taken over.
void track_fling_sample(FlingTracker& fling, Instant time, Vec2 delta) {
  fling.active = false;
  const Vec2 prev = fling.samples.empty() ? Vec2{} : fling.samples.back().total;
  fling.samples.push_back(FlingSample{time, Vec2{prev.x + delta.x, prev.y + delta.y}});
  // Drops the front only while the second sample is itself older than the window, so the
  // measurement still spans it. With samples at 0, 50, 120 and 160 ms, the one at 0 goes and the
  // one at 50 stays.
  while (fling.samples.size() > 2) {
    const Instant second = fling.samples[1].time;
    if (second > time || time - second <= kFlingWindow) break;
    fling.samples.pop_front();
  }
  // A finger resting without movement does not refresh the time, so its lift becomes stale.
  if (delta.x != 0.0f || delta.y != 0.0f) fling.last_time = time;
}

Vec2 finish_fling(FlingTracker& fling, Instant lift) {
  const bool stale = !fling.last_time || (*fling.last_time < lift && lift - *fling.last_time > kFlingStale);
  Vec2 v{};
  if (!fling.samples.empty()) {
    // Measured up to the lift, not to the last sample, so a pause before lifting lowers the speed:
    // 40 px over 80 ms is 500 px/s. The 0.01 s floor keeps a zero or negative span from breaking
    // the division.
    const double dt = std::max(std::chrono::duration<double>(lift - fling.samples.front().time).count(), 0.01);
    const Vec2 a = fling.samples.front().total, b = fling.samples.back().total;
    v = Vec2{static_cast<float>((b.x - a.x) / dt), static_cast<float>((b.y - a.y) / dt)};
    fling.samples.clear();
  }
  if (stale) {
    reset_fling_tracker(fling);
    return v;
  }
  fling.active = std::hypot(v.x, v.y) >= kFlingMinSpeed;
  // From here on `last_time` is the glide's clock; the first `glide_step` measures from the lift.
  fling.last_time = lift;
  if (fling.active) {
    fling.velocity = v;
  } else {
    reset_fling_tracker(fling);
  }
  return v;
}

std::optional<Vec2> glide_step(FlingTracker& fling, Instant now) {
  if (!fling.active) return std::nullopt;
  // Stays 1 when the clock reads earlier than the last step: no movement and no decay, and the
  // glide goes on from the new `now`.
  float f = 1.0f;
  if (fling.last_time && *fling.last_time <= now) {
    const double dt = std::min(std::chrono::duration<double>(now - *fling.last_time).count(), 0.1);
    f = static_cast<float>(std::exp(-double(kGlideDecay) * dt));
  }
  fling.last_time = now;
  const Vec2 v = fling.velocity;
  // At 1000 px/s and dt = 0.1 s, f is about 0.779: the view moves about 88 px and 779 px/s remain.
  const Vec2 move{(1.0f - f) * v.x / kGlideDecay, (1.0f - f) * v.y / kGlideDecay};
  fling.velocity = Vec2{v.x * f, v.y * f};
  if (std::hypot(fling.velocity.x, fling.velocity.y) < kGlideStopSpeed) reset_fling_tracker(fling);
  return move;
}

TouchRoute route_touch(TouchFilter& filter, uint64_t id, TouchRecordPhase phase, bool palm_now, bool on_interface) {
  const bool ends = phase == TouchRecordPhase::Ended || phase == TouchRecordPhase::Cancelled;
  // Palm is decided at the finger-down only. A finger already on the page stays there even if
  // `palm_now` turns true, unless `fingers_become_palm` adds it.
  if (phase == TouchRecordPhase::Started && palm_now) filter.palm_ids.insert(id);
  if (filter.palm_ids.count(id)) {
    // Without this, a later finger with the same id would be taken for palm.
    if (ends) filter.palm_ids.erase(id);
    return TouchRoute::Palm;
  }
  if (phase == TouchRecordPhase::Started && on_interface) filter.ui_ids.insert(id);
  if (filter.ui_ids.count(id)) {
    if (ends) filter.ui_ids.erase(id);
    return TouchRoute::Interface;
  }
  return TouchRoute::Page;
}

void fingers_become_palm(TouchFilter& filter, std::vector<uint64_t> page_fingers) {
  // Ids leave the set at their end event or at a reset, so pass only fingers that are still down.
  filter.palm_ids.insert(page_fingers.begin(), page_fingers.end());
}

void reset_palm_rejection(TouchFilter& filter, std::optional<Instant>& pen_left_at) {
  // A palm finger still down counts as a page finger from its next event; `ui_ids` is kept, so
  // interface fingers stay where they are.
  filter.palm_ids.clear();
  pen_left_at.reset();
  palm_rejection().set(std::nullopt);
}

float finger_pressure(std::optional<float> force, const PressureCurve& curve) {
  if (!force) return 0.5f;
  // Must come before the clamp, which would let NaN through.
  if (!std::isfinite(*force)) return 0.0f;
  return pressure_curve_value(curve, std::clamp(*force, 0.0f, 1.0f));
}

void count_pan_move(PanStats& stats, Vec2 delta, Instant process_now, Instant event_time) {
  ++stats.moves;
  stats.length += std::hypot(delta.x, delta.y);
  stats.last_process = process_now;
  stats.last_event = event_time;
}

std::string fling_lift_line(Vec2 velocity, bool gliding, const PanStats& stats, Instant process_now,
                            Instant event_time, bool had_record) {
  const auto ago = [](const std::optional<Instant>& at, Instant now) -> long long {
    // -1 stands for a pan without a counted move.
    if (!at) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - *at).count();
  };
  char line[256];
  std::snprintf(line, sizeof line,
                "[Nachgleiten] %.0f px/s beim Abheben, gleitet: %s (%u Bewegungen, %.0f px, letzte vor %lld ms, laut "
                "System vor %lld ms%s)",
                static_cast<double>(std::hypot(velocity.x, velocity.y)), gliding ? "true" : "false", stats.moves,
                static_cast<double>(stats.length), ago(stats.last_process, process_now),
                ago(stats.last_event, event_time), had_record ? "" : ", keine Systemzeit");
  return line;
}

bool long_press_holds(const LongPress& press, uint64_t id, Vec2 p, float scale) {
  // The distance is taken from the starting point, not along the path; at scale 1.5 up to 15 px is
  // allowed.
  return press.id == id && std::hypot(p.x - press.at.x, p.y - press.at.y) <= kLongPressSlop * scale;
}

FingerUse choose_finger_use(bool read_only, bool touch_draw, Tool tool, bool on_selection) {
  if (read_only) return FingerUse::Pan;
  switch (tool) {
    case Tool::Text:
    // These two take the finger even with touch drawing off.
    case Tool::MakeSpace: return FingerUse::Tool;
    case Tool::Select: return on_selection || touch_draw ? FingerUse::Tool : FingerUse::Pan;
    default: return touch_draw ? FingerUse::Tool : FingerUse::Pan;
  }
}

bool finger_may_press_long(bool read_only, bool touch_draw, Tool tool) {
  if (read_only) return false;
  const bool tool_finger =
      tool == Tool::Eraser || tool == Tool::Select || tool == Tool::Text || tool == Tool::MakeSpace;
  // With touch drawing on, these tools need the resting finger for themselves; the others still
  // allow a long press.
  return !(touch_draw && tool_finger);
}

}  // namespace tavrin
