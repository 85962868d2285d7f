/*
 * Checks the smoothing of pen position and pressure, one sample at a time. The filter state
 * carries the previous values, their time and the last output from call to call, so the order of
 * calls and the gaps between their times decide each result. A first sample, a long pause or a
 * reset lets a sample through unsmoothed; a non-finite one leaves the state alone.
 */
#include "ink/pen_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin {
namespace {

TEST(PenFilter, FirstSamplePassesWithClampedPressure) {
  struct Case {
    float pressure;
    float want;
  };
  const Case cases[] = {{0.4f, 0.4f}, {1.3f, 1.0f}, {-0.2f, 0.0f}};
  for (const Case& c : cases) {
    PenFilter f;
    EXPECT_EQ(one_euro_filter(f, 12.5f, -3.0f, c.pressure, 2.0), (PressurePoint{12.5f, -3.0f, c.want}));
  }
}

TEST(PenFilter, SecondSampleFollowsByTheTimeStep) {
  struct Case {
    const char* name;
    double t2;
    float lo, hi;  // where the filtered x of a 10-unit jump lands
  };
  // The result is the share of the 10-unit jump that gets through: about 0.0475 at the smallest
  // time step, hence 0.475. A step backwards in time is treated like equal times. After exactly
  // one second x stays below 9.99, where a restart would give 10.
  const Case cases[] = {
      // Equal times use dt = 0.0001 (not 0, which would barely move: alpha 0.00001).
      {"same time", 0.0, 0.47f, 0.48f},
      {"one second later is no pause", 1.0, 9.0f, 9.99f},
      {"8 ms later", 0.008, 2.0f, 9.9f},
      {"time running backwards", -0.5, 0.47f, 0.48f},
  };
  for (const Case& c : cases) {
    PenFilter f;
    one_euro_filter(f, 0, 0, 0.5f, 0.0);
    const PressurePoint out = one_euro_filter(f, 10, 0, 0.5f, c.t2);
    EXPECT_GT(out.x, c.lo) << c.name;
    EXPECT_LT(out.x, c.hi) << c.name;
    EXPECT_EQ(out.y, 0.0f) << c.name;
  }
}

TEST(PenFilter, PauseOfMoreThanASecondRestarts) {
  PenFilter f;
  one_euro_filter(f, 0, 0, 0.2f, 0.0);
  one_euro_filter(f, 1, 0, 0.2f, 0.01);
  // The gap is 1.5 seconds, counted from the sample at 0.01. The derivative is cleared too, so no
  // speed from before the pause affects the smoothing after it.
  EXPECT_EQ(one_euro_filter(f, 50, 60, 0.9f, 1.51), (PressurePoint{50, 60, 0.9f}));
  EXPECT_EQ(f.position.derivative, 0.0f);

  // A gap of exactly one second still smooths; the limit itself does not count as a pause.
  PenFilter g;
  one_euro_filter(g, 0, 0, 0.2f, 0.0);
  const PressurePoint out = one_euro_filter(g, 50, 60, 0.9f, 1.0);
  EXPECT_NE(out, (PressurePoint{50, 60, 0.9f}));
}

TEST(PenFilter, NonFiniteSampleRepeatsLastOutput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  {
    PenFilter f;
    // With no earlier output to repeat, the result is all zeros. The state stays unset, so the
    // next good sample still counts as the first.
    EXPECT_EQ(one_euro_filter(f, nan, 1, 0.5f, 0.0), (PressurePoint{0, 0, 0}));
    EXPECT_FALSE(f.position.last_time.has_value());
    EXPECT_FALSE(f.last_output.has_value());
  }
  struct Case {
    const char* name;
    float x, y, p;
    double t;
  };
  const Case cases[] = {
      {"nan x", nan, 1, 0.5f, 0.02},
      {"infinite y", 1, inf, 0.5f, 0.02},
      {"nan pressure", 1, 1, nan, 0.02},
      {"infinite time", 1, 1, 0.5f, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    PenFilter f;
    one_euro_filter(f, 3, 4, 0.5f, 0.0);
    const PressurePoint prev = one_euro_filter(f, 4, 4, 0.6f, 0.01);
    // A copy to compare with: a bad sample must not move the time or the previous values, or the
    // next good one would be smoothed over a wrong step or turn into NaN.
    const PenFilter before = f;
    EXPECT_EQ(one_euro_filter(f, c.x, c.y, c.p, c.t), prev) << c.name;
    EXPECT_EQ(f.position.last_time, before.position.last_time) << c.name;
    EXPECT_EQ(f.position.previous, before.position.previous) << c.name;
    EXPECT_EQ(f.pressure.previous, before.pressure.previous) << c.name;
  }
}

TEST(PenFilter, ResetForgetsEverything) {
  PenFilter f;
  one_euro_filter(f, 3, 4, 0.5f, 0.0);
  one_euro_filter(f, 9, 4, 0.5f, 0.01);
  f.reset();
  EXPECT_FALSE(f.last_output.has_value());
  // Only 0.01 seconds after the last sample, so it passes unsmoothed because of the reset and not
  // because of a pause.
  EXPECT_EQ(one_euro_filter(f, 100, 100, 0.1f, 0.02), (PressurePoint{100, 100, 0.1f}));
}

TEST(PenFilter, SteadyMotionIsSmoothedNotLost) {
  PenFilter f;
  PressurePoint out{};
  // 201 samples, one unit and 5 ms apart, ending at 200.
  for (int i = 0; i <= 200; ++i) out = one_euro_filter(f, static_cast<float>(i), 0, 0.5f, i * 0.005);
  // The filtered position trails the pen a little and stays on its line.
  EXPECT_GT(out.x, 190.0f);
  EXPECT_LE(out.x, 200.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_FLOAT_EQ(out.p, 0.5f);
}

}  // namespace
}  // namespace tavrin
