/*
 * Checks how touch events are timed, sorted and turned into movement. Records queued with the
 * compositor's times are matched to events by finger and phase, and their times are converted to
 * the process's clock. A finger is then routed to the page, to the interface or away as a palm,
 * and keeps that route until it lifts. On the page it pans or works the tool, may start a long
 * press, and after a quick pan leaves a glide that slows down step by step. The palm block is
 * shared by the whole process, so tests that set it must also clear it.
 */
#include "interface/touch_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
// An hour above the clock's zero, so that tests can go back some milliseconds without reaching
// instants before it.
const Instant t0 = Instant{} + std::chrono::hours(1);

TEST(TouchRecords, SearchDropsWhatItPassesAndStopsAtNone) {
  TouchRecordQueue q;
  q.push({1, TouchRecordPhase::Started, 100});
  q.push({2, TouchRecordPhase::Started, 105});
  q.push({1, TouchRecordPhase::Moved, 110});
  // The match is the third record. The two before it, finger 2's among them, are dropped on the
  // way, which leaves the queue empty.
  EXPECT_EQ(q.take_time(1, TouchRecordPhase::Moved), 110u);
  EXPECT_EQ(q.size(), 0u);
  q.push({1, TouchRecordPhase::None, 0});
  q.push({1, TouchRecordPhase::Ended, 130});
  // The None record ends this search and is used up by it. Finger 1's Ended record behind it
  // stays, so the same call succeeds the second time.
  EXPECT_EQ(q.take_time(1, TouchRecordPhase::Ended), std::nullopt);
  EXPECT_EQ(q.take_time(1, TouchRecordPhase::Ended), 130u);
  // More records than the queue holds: the oldest make room, so the size stays at the capacity.
  for (uint32_t i = 0; i < 300; ++i) q.push({i, TouchRecordPhase::Moved, i});
  EXPECT_EQ(q.size(), TouchRecordQueue::kCapacity);
  EXPECT_EQ(q.take_time(0, TouchRecordPhase::Moved), std::nullopt);  // dropped as the oldest
}

TEST(TouchRecords, EventTimeFollowsTheCompositorClock) {
  const Instant now = t0 + milliseconds(999);
  const TouchTimeBase base{t0, 4000};
  // The base pairs an instant with the compositor's reading at that instant: 4030 − 4000 = 30 ms
  // after t0.
  EXPECT_EQ(touch_event_time(4030, base, now), t0 + milliseconds(30));
  // As unsigned 32-bit numbers, 3990 − 4000 is a huge difference and must not be taken for a time
  // far ahead. The wrapped clock below gives a small one: from 0xfffffffb to 5 are 10 ms.
  EXPECT_EQ(touch_event_time(3990, base, now), now);  // before the base
  EXPECT_EQ(touch_event_time(std::nullopt, base, now), now);
  EXPECT_EQ(touch_event_time(4030, std::nullopt, now), now);
  // The compositor's clock wraps.
  EXPECT_EQ(touch_event_time(5, TouchTimeBase{t0, 0xfffffffbu}, now), t0 + milliseconds(10));
}

TEST(PalmRejection, FingersNearThePenArePalmForTheirWholeLife) {
  struct Case {
    bool pen_stroke, pen_near;
    std::optional<int> left_ms_ago;
    bool palm;
  } cases[] = {
      {false, true, std::nullopt, true},  {true, false, std::nullopt, true}, {false, false, 500, true},
      {false, false, 800, false},         {false, false, -50, true},         {false, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<Instant> left;
    // The negative case puts the pen's leaving after the touch, and that still counts as near the
    // pen.
    if (c.left_ms_ago) left = t0 - milliseconds(*c.left_ms_ago);
    EXPECT_EQ(finger_is_palm(c.pen_stroke, c.pen_near, left, t0), c.palm) << c.left_ms_ago.value_or(-1);
  }

  TouchFilter f;
  // The fourth argument says that the finger is a palm, the fifth that it is over the interface.
  // Both matter as the touch starts; the route is then remembered by the finger's id.
  EXPECT_EQ(route_touch(f, 1, TouchRecordPhase::Started, true, false), TouchRoute::Palm);
  // The pen is gone, the finger still is palm until it lifts.
  EXPECT_EQ(route_touch(f, 1, TouchRecordPhase::Moved, false, false), TouchRoute::Palm);
  // The lift still goes to the palm route and only then forgets the id, so the next touch with the
  // same id is judged afresh.
  EXPECT_EQ(route_touch(f, 1, TouchRecordPhase::Ended, false, false), TouchRoute::Palm);
  EXPECT_EQ(route_touch(f, 1, TouchRecordPhase::Started, false, false), TouchRoute::Page);
  EXPECT_EQ(route_touch(f, 2, TouchRecordPhase::Started, false, true), TouchRoute::Interface);
  EXPECT_EQ(route_touch(f, 2, TouchRecordPhase::Moved, false, false), TouchRoute::Interface);
  // A cancelled touch must release its id just as a lift does, or a later finger with that id
  // would inherit the route.
  EXPECT_EQ(route_touch(f, 2, TouchRecordPhase::Cancelled, false, false), TouchRoute::Interface);
  EXPECT_TRUE(f.ui_ids.empty());

  // The pen arrives over resting fingers; a focus loss frees touch again.
  fingers_become_palm(f, {1, 3, 4});
  // No start was routed for finger 3; being named in the call above is enough to make it a palm.
  EXPECT_EQ(route_touch(f, 3, TouchRecordPhase::Moved, false, false), TouchRoute::Palm);
  palm_rejection().set(t0 + kPalmWhilePenNear);
  std::optional<Instant> left = t0;
  // The reset clears three things: the remembered routes, the shared block and the instant at
  // which the pen left.
  reset_palm_rejection(f, left);
  EXPECT_FALSE(palm_rejection().blocks(t0));
  EXPECT_FALSE(left);
  EXPECT_EQ(route_touch(f, 3, TouchRecordPhase::Moved, false, false), TouchRoute::Page);
}

TEST(PalmRejection, SharedBlockLastsUntilItsInstant) {
  palm_rejection().set(t0 + kPalmAfterPen);
  // The end is exclusive: the block still holds at 699 ms and is over at 700 ms exactly.
  EXPECT_TRUE(palm_rejection().blocks(t0 + milliseconds(699)));
  EXPECT_FALSE(palm_rejection().blocks(t0 + milliseconds(700)));
  palm_rejection().set(std::nullopt);
  EXPECT_FALSE(palm_rejection().blocks(t0));
}

TEST(Fling, VelocityOverTheLastTenthOfASecond) {
  FlingTracker f;
  track_fling_sample(f, t0, {5, 0});
  track_fling_sample(f, t0 + milliseconds(30), {10, 0});
  track_fling_sample(f, t0 + milliseconds(60), {10, 0});
  track_fling_sample(f, t0 + milliseconds(70), {7, 0});
  const Vec2 v = finish_fling(f, t0 + milliseconds(70));
  // The first sample gives only the starting time. Its 5 px were moved before that, so 10 + 10 + 7
  // = 27 px count over 70 ms, about 386 px/s.
  EXPECT_NEAR(v.x, 27.0f / 0.07f, 0.01f);
  EXPECT_TRUE(f.active);
  EXPECT_TRUE(f.samples.empty());
  // The lift is where the first glide step measures its time from.
  EXPECT_EQ(f.last_time, t0 + milliseconds(70));

  // Old samples fall out: the divisor is from the oldest kept sample.
  reset_fling_tracker(f);
  for (int ms = 0; ms <= 300; ms += 50) track_fling_sample(f, t0 + milliseconds(ms), {20, 0});
  // Of the samples from 0 to 300 ms those at 0, 50 and 100 are gone. Dividing by the time since
  // the very first one would make a long pan look too slow.
  EXPECT_EQ(f.samples.front().time, t0 + milliseconds(150));
}

TEST(Fling, SlowStaleOrTooShortLifts) {
  struct Case {
    const char* name;
    int last_move_ms;
    float dx;
    int lift_ms;
    bool active;
    float speed;
  } cases[] = {
      {"rested before the lift", 0, 50, 130, false, 50 / 0.13f},
      {"slow", 0, 10, 50, false, 10 / 0.05f},
      {"oldest sample under 10 ms before the lift", 0, 30, 5, true, 30 / 0.01f},
  };
  for (const Case& c : cases) {
    FlingTracker f;
    track_fling_sample(f, t0 + milliseconds(c.last_move_ms), {0, 0});
    // Two samples at the same instant: the first sets the time, and the distance of the second is
    // the one that counts.
    track_fling_sample(f, t0 + milliseconds(c.last_move_ms), {c.dx, 0});
    const Vec2 v = finish_fling(f, t0 + milliseconds(c.lift_ms));
    EXPECT_EQ(f.active, c.active) << c.name;
    EXPECT_NEAR(v.x, c.speed, 0.5f) << c.name;
    // The measured speed is returned even when no glide starts, but the tracker's own velocity
    // must be zero.
    if (!c.active) EXPECT_EQ(f.velocity, Vec2{}) << c.name;
  }
  FlingTracker none;
  // Without samples there is no time to divide by, and the result is zero.
  EXPECT_EQ(finish_fling(none, t0), Vec2{});
  EXPECT_FALSE(none.active);
}

TEST(Fling, GlideDecaysAndStopsBelowFortyPixelsPerSecond) {
  FlingTracker f;
  f.active = true;
  f.velocity = {1000, 0};
  f.last_time = t0;
  const std::optional<Vec2> step = glide_step(f, t0 + milliseconds(8));
  ASSERT_TRUE(step);
  const float decay = std::exp(-2.5f * 0.008f);
  // The distance is the decaying speed summed over the step: 0.0198 × 1000 / 2.5 is about 7.92 px,
  // a little less than the 8 px of an even speed.
  EXPECT_NEAR(step->x, (1 - decay) * 1000 / 2.5f, 1e-3f);
  EXPECT_NEAR(f.velocity.x, 1000 * decay, 1e-2f);
  // A long pause counts as 0.1 s; the glide runs out and moves once more as it stops.
  Instant t = t0 + milliseconds(8);
  int steps = 0;
  // Each step counts as 0.1 s and leaves exp(-0.25), about 78 % of the speed, so some 980 px/s
  // fall below 40 after 13 steps. The bound of 1000 ends the loop should the glide never stop.
  while (f.active && steps < 1000) {
    t += std::chrono::seconds(1);
    ASSERT_TRUE(glide_step(f, t));
    ++steps;
  }
  EXPECT_FALSE(f.active);
  EXPECT_EQ(f.velocity, Vec2{});
  // The step that stops the glide still returned a movement; the next call returns none.
  EXPECT_EQ(glide_step(f, t), std::nullopt);
  EXPECT_LT(steps, 20);
}


TEST(FingerUse, WhatOneFingerDoes) {
  // Without drawing by touch, pen and eraser leave the finger to panning, while Text and MakeSpace
  // take it anyway. Select takes it only on the selection, unless touch draws.
  struct Case {
    bool read_only, touch_draw;
    Tool tool;
    bool on_selection;
    FingerUse use;
    bool long_press;
  } cases[] = {
      {false, false, Tool::Pen, false, FingerUse::Pan, true},
      {false, true, Tool::Pen, false, FingerUse::Tool, true},
      {false, true, Tool::Eraser, false, FingerUse::Tool, false},
      {false, false, Tool::Eraser, false, FingerUse::Pan, true},
      {false, false, Tool::Text, false, FingerUse::Tool, true},
      {false, false, Tool::MakeSpace, false, FingerUse::Tool, true},
      {false, false, Tool::Select, true, FingerUse::Tool, true},
      {false, false, Tool::Select, false, FingerUse::Pan, true},
      {false, true, Tool::Select, false, FingerUse::Tool, false},
      {true, true, Tool::Pen, true, FingerUse::Pan, false},  // read-only pans whatever the tool
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_finger_use(c.read_only, c.touch_draw, c.tool, c.on_selection), c.use)
        << int(c.tool) << c.touch_draw << c.read_only;
    // The selection plays no part in whether a long press is allowed, so it isn't passed on.
    EXPECT_EQ(finger_may_press_long(c.read_only, c.touch_draw, c.tool), c.long_press) << int(c.tool) << c.touch_draw;
  }
}

TEST(FingerUse, ALongPressNeedsTheSameFingerHeldStill) {
  const LongPress press{t0, 4, Vec2{100, 100}};
  struct Case {
    uint64_t id;
    Vec2 p;
    float scale;
    bool holds;
  } cases[] = {
      {4, {109, 100}, 1.0f, true}, {4, {111, 100}, 1.0f, false}, {4, {115, 100}, 2.0f, true},
      {5, {100, 100}, 1.0f, false},  // another finger moving drops it
  };
  // The slack grows with the scale: 11 px off the start is too far at scale 1, while 15 px still
  // holds at scale 2.
  for (const Case& c : cases) EXPECT_EQ(long_press_holds(press, c.id, c.p, c.scale), c.holds) << c.p.x << " " << c.id;
}

// A finger presses with 0.5 without a force; with one, the force held to 0 … 1 goes through the
// pressure curve, and a force that is no number presses with nothing.
TEST(FingerPressure, TheForceGoesThroughTheCurve) {
  // The first value is an exponent, so 0.5 becomes 0.25. The second is a threshold with the rest
  // stretched to the full range: (0.75 − 0.5) / (1 − 0.5) = 0.5.
  const PressureCurve square{2.0f, 0.0f};
  const PressureCurve threshold{1.0f, 0.5f};
  struct Case {
    std::optional<float> force;
    PressureCurve curve;
    float pressure;
  } cases[] = {
      {std::nullopt, square, 0.5f}, {0.5f, square, 0.25f},   {1.7f, square, 1.0f}, {-0.2f, square, 0.0f},
      {0.75f, threshold, 0.5f},     {0.4f, threshold, 0.0f}, {NAN, square, 0.0f},
  };
  // A missing force skips the curve: the 0.5 stays and isn't squared. NAN needs its own case, as
  // comparisons with it are false and limiting to a range may let it through.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(finger_pressure(c.force, c.curve), c.pressure) << c.force.value_or(-1);
}

// The lift's line: the speed, the glide, the pan's moves, how long ago the last one came by the
// process's and by the compositor's clock, and whether this event had the compositor's time.
TEST(FlingDiagnostics, TheLiftLineCountsThePansMoves) {
  PanStats stats;
  // Before the first move there is no time to measure from, and both ages are given as -1.
  EXPECT_EQ(fling_lift_line({0, 0}, false, stats, t0, t0, false),
            "[Nachgleiten] 0 px/s beim Abheben, gleitet: false (0 Bewegungen, 0 px, letzte vor -1 ms, laut System vor "
            "-1 ms, keine Systemzeit)");
  count_pan_move(stats, {3, 4}, t0, t0);
  count_pan_move(stats, {0, 10}, t0 + std::chrono::milliseconds(5), t0 + std::chrono::milliseconds(8));
  EXPECT_EQ(stats.moves, 2u);
  // The lengths of the moves are added, 5 + 10, rather than measuring from start to end.
  EXPECT_FLOAT_EQ(stats.length, 15.0f);
  // Each age uses its own clock: 12 − 5 = 7 ms by the process's and 20 − 8 = 12 ms by the
  // compositor's. Swapped arguments would show in the line.
  EXPECT_EQ(fling_lift_line({300, 400}, true, stats, t0 + std::chrono::milliseconds(12),
                            t0 + std::chrono::milliseconds(20), true),
            "[Nachgleiten] 500 px/s beim Abheben, gleitet: true (2 Bewegungen, 15 px, letzte vor 7 ms, laut System vor "
            "12 ms)");
}

}  // namespace
}  // namespace tavrin
