/*
 * Measures one handler step from construction to the first end(), which may be the destructor's,
 * and writes a line only when the step exceeded the limit.
 */
#include "shell/step_timer.h"

namespace tavrin {

std::optional<std::string> slow_step_line(const char* label, Instant start, Instant end) {
  if (label == nullptr) return std::nullopt;
  const auto elapsed = end < start ? std::chrono::nanoseconds::zero() : end - start;
  if (elapsed <= kSlowStepLimit) return std::nullopt;
  // The limit was tested on the undivided duration, so a step of 40.7 ms passes it and is printed
  // as 40 ms.
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return "[Nachgleiten] " + std::string(label) + " hat " + std::to_string(ms) + " ms gedauert\n";
}

StepTimer::StepTimer(const char* label, const Clock& clock, std::FILE* out)
    : label_(label), clock_(clock), out_(out), start_(clock.now()) {}

StepTimer::~StepTimer() { end(); }

void StepTimer::end() {
  if (ended_) return;
  ended_ = true;
  const Instant now = clock_.now();
  if (auto line = slow_step_line(label_, start_, now)) {
    std::fputs(line->c_str(), out_);
  }
}

}  // namespace tavrin
