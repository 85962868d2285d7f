// Timing of one event-loop handler step. With the fling diagnostics on, a step slower than
// 40 ms is reported on standard error as "[Nachgleiten] {label} hat {ms} ms gedauert"; with
// them off the timer has no label and costs two clock reads.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "base/clock.h"

namespace tavrin {

inline constexpr std::chrono::milliseconds kSlowStepLimit{40};

// Step labels.
inline constexpr const char* kStepIdle = "Leerlauf";
inline constexpr const char* kStepEvent = "Ereignis";
inline constexpr const char* kStepDraw = "Zeichnen";
inline constexpr const char* kStepFinger = "Finger";
inline constexpr const char* kStepWindowEvent = "Fensterereignis";

// The label a step keeps: the label itself when the diagnostics are on, else none.
inline const char* step_label(bool debug_fling, const char* label) { return debug_fling ? label : nullptr; }

// The report line of a step that began at `start` and ended at `end`, with its "\n"; none when
// there is no label or the step took 40 ms or less. A clock that reads earlier than the start
// counts as no time; {ms} is the whole milliseconds, fractions dropped.
std::optional<std::string> slow_step_line(const char* label, Instant start, Instant end);

// Lives for one step; the report is written when it ends or is destroyed (also while a
// failure unwinds), once.
class StepTimer {
 public:
  explicit StepTimer(const char* label, const Clock& clock = system_monotonic_clock(),
                     std::FILE* out = stderr);
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;
  ~StepTimer();

  // log_slow_step: ends the step now.
  void end();

 private:
  const char* label_;
  const Clock& clock_;
  std::FILE* out_;
  Instant start_;
  bool ended_ = false;
};

}  // namespace tavrin
