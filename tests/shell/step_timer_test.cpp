#include "shell/step_timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

struct FakeClock final : Clock {
  mutable Instant t{};
  Instant now() const override { return t; }
};

TEST(SlowStep, BoundaryTable) {
  struct Case {
    const char* label;
    std::chrono::nanoseconds elapsed;
    const char* want;  // null: nothing
  };
  const Case cases[] = {
      {kStepIdle, 40ms, nullptr},
      {kStepIdle, 40ms + 1ns, "[Nachgleiten] Leerlauf hat 40 ms gedauert\n"},
      {kStepIdle, 41ms, "[Nachgleiten] Leerlauf hat 41 ms gedauert\n"},
      {kStepDraw, 41999999ns, "[Nachgleiten] Zeichnen hat 41 ms gedauert\n"},
      {kStepWindowEvent, 2500ms, "[Nachgleiten] Fensterereignis hat 2500 ms gedauert\n"},
      {nullptr, 100ms, nullptr},
      {kStepEvent, -5s, nullptr},  // the clock read earlier than the start
  };
  const Instant start = Instant{} + 1000s;
  for (const Case& c : cases) {
    auto got = slow_step_line(c.label, start, start + c.elapsed);
    if (c.want == nullptr) {
      EXPECT_FALSE(got) << c.elapsed.count();
    } else {
      ASSERT_TRUE(got) << c.elapsed.count();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(SlowStep, LabelOnlyWithDiagnostics) {
  EXPECT_EQ(step_label(false, kStepFinger), nullptr);
  EXPECT_STREQ(step_label(true, kStepFinger), "Finger");
}

// What the memory stream holds; its buffer is updated by the flush.
std::string captured(FILE* f, char* const& buf) {
  std::fflush(f);
  return buf ? std::string(buf) : std::string();
}

TEST(StepTimer, WritesOnceWhenEndedOrDropped) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  ASSERT_NE(out, nullptr);
  FakeClock clock;
  {
    StepTimer timer(kStepIdle, clock, out);
    clock.t += 41ms;
    timer.end();
    clock.t += 100ms;  // a second end, and the destructor, write nothing more
    timer.end();
  }
  {
    StepTimer timer(kStepEvent, clock, out);
    clock.t += 40ms;
  }
  {
    StepTimer timer(nullptr, clock, out);
    clock.t += 1s;
  }
  {
    StepTimer timer(kStepDraw, clock, out);
    clock.t += 50ms;
  }
  EXPECT_EQ(captured(out, buf),
            "[Nachgleiten] Leerlauf hat 41 ms gedauert\n[Nachgleiten] Zeichnen hat 50 ms gedauert\n");
  std::fclose(out);
  std::free(buf);
}

}  // namespace
}  // namespace tavrin
