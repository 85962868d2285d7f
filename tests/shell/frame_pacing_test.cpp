/*
 * Checks when a requested redraw may be drawn, so that frames keep to the display's refresh.
 * refresh_period turns a rate into a period, the swap functions judge from a measured duration
 * whether the display already held the frame back, and frame_due takes such a period and flag and
 * answers with an instant. The inputs are fixed values, so the results do not depend on a clock or
 * a display.
 */
#include "shell/frame_pacing.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// An hour past the clock's zero, so the cases can subtract seconds and still hold positive
// instants.
const Instant kNow = Instant{} + 3600s;
const std::chrono::nanoseconds k60Hz = refresh_period(60);

TEST(FramePacing, WhenTheRedrawIsDrawn) {
  struct Case {
    const char* name;
    std::optional<Instant> last_frame;
    std::chrono::nanoseconds period;
    bool swap_waits;
    Instant due;
  };
  // With k60Hz at about 16.67 ms, a frame drawn 4 ms ago makes the next one due in 12.67 ms; at
  // 144 Hz the period is 6.94 ms and 2.94 ms remain. The slack ends between 0.5 ms left, drawn
  // now, and 2 ms left, which waits.
  const Case cases[] = {
      {"first frame of the window", std::nullopt, k60Hz, false, kNow},
      {"first frame after an idle while", kNow - 2s, k60Hz, false, kNow},
      {"exactly one period after the last frame", kNow - k60Hz, k60Hz, false, kNow},
      {"sooner than a period waits for the rest of it", kNow - 4ms, k60Hz, false, kNow - 4ms + k60Hz},
      {"right after a frame waits a whole period", kNow, k60Hz, false, kNow + k60Hz},
      {"within the slack of its instant is drawn now", kNow - k60Hz + 500us, k60Hz, false, kNow},
      {"just beyond the slack waits", kNow - k60Hz + 2ms, k60Hz, false, kNow + 2ms},
      {"a swap that waits is not paced further", kNow - 4ms, k60Hz, true, kNow},
      {"no period: drawn at once", kNow - 1ms, 0ns, false, kNow},
      {"a faster display waits less", kNow - 4ms, refresh_period(144), false, kNow - 4ms + refresh_period(144)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_due(FramePacingInputs{kNow, c.last_frame, c.period, c.swap_waits}), c.due) << c.name;
  }
}

TEST(FramePacing, RefreshPeriodOfTheDisplay) {
  // Whole nanoseconds, rounded down: 1,000,000,000 / 60 is 16,666,666.67 and gives 16,666,666.
  EXPECT_EQ(refresh_period(60), std::chrono::nanoseconds(16'666'666));
  EXPECT_EQ(refresh_period(120), std::chrono::nanoseconds(8'333'333));
  // SDL says 0 for a rate it does not know.
  EXPECT_EQ(refresh_period(0), refresh_period(kFallbackRefreshHz));
  EXPECT_EQ(refresh_period(-1), refresh_period(kFallbackRefreshHz));
}

TEST(FramePacing, SwapThatWaitedForTheDisplay) {
  struct Case {
    std::chrono::nanoseconds swap;
    std::chrono::nanoseconds period;
    bool waited;
  };
  // The limit lies above 3 ms and no higher than a quarter of the period, about 4.17 ms, which
  // itself counts as waited. Without a period there is nothing to measure against, so even 12 ms
  // is false.
  const Case cases[] = {
      {200us, k60Hz, false},  // a software swap copying the frame
      {3ms, k60Hz, false},
      {k60Hz / 4, k60Hz, true},
      {12ms, k60Hz, true},  // blocked until the display's refresh
      {20ms, k60Hz, true},
      {12ms, 0ns, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swap_waited(c.swap, c.period), c.waited) << c.swap.count() << " ns of " << c.period.count();
  }
}

// A swap on the processor's renderer that took long (a loaded machine, a large window) is the
// drawing, not a display's refresh: frames stay paced, or each pointer move draws one.
TEST(FramePacing, SwapWaitsForTheDisplayOnlyOnAHardwareRendererWithAnInterval) {
  struct Case {
    int interval;
    bool software;
    std::chrono::nanoseconds swap;
    bool waits;
  };
  const Case cases[] = {
      {1, false, 12ms, true},  {1, false, 1ms, false}, {0, false, 12ms, false},
      {1, true, 12ms, false},  {1, true, 40ms, false}, {1, true, 1ms, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swap_waits_for_display({c.interval, c.software, c.swap, k60Hz}), c.waits)
        << c.interval << " " << c.software << " " << c.swap.count();
  }
}

}  // namespace
}  // namespace tavrin
