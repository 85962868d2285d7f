// The One Euro filter that steadies pen samples as they arrive.
//
// Position (one two-dimensional channel) and pressure (one channel) are filtered separately.
// The state is plain data owned by the caller: one PenFilter per stroke and thread.
#pragma once

#include <optional>

#include "geometry/vocabulary.h"

namespace tavrin {

// A position with its pressure (0 … 1), the input of the spline routines.
struct PressurePoint {
  float x = 0.0f;
  float y = 0.0f;
  float p = 0.0f;
  friend bool operator==(const PressurePoint&, const PressurePoint&) = default;
};

// The state of one filtered quantity: a position (Vec2) or a pressure (float).
template <typename T>
struct OneEuroChannel {
  std::optional<double> last_time;  // time of the last accepted sample, seconds
  std::optional<T> previous;        // last filtered value
  float min_cutoff = 4.5f;          // Hz
  float beta = 0.15f;
  float d_cutoff = 8.0f;            // Hz
  float derivative = 0.0f;          // smoothed speed (position) or signed rate (pressure)
};

struct PenFilter {
  OneEuroChannel<Vec2> position;
  OneEuroChannel<float> pressure;
  std::optional<PressurePoint> last_output;

  // Forgets everything: no last times, previous values or last output.
  void reset() { *this = PenFilter{}; }
};

// Filters one sample (x, y in page units, raw pressure, time in seconds) and returns the
// filtered point with its pressure in 0 … 1. A non-finite sample leaves the state unchanged
// and returns the last output, or (0, 0, 0) before the first. A pause of more than one second
// restarts both channels, so the sample after it passes unchanged.
PressurePoint one_euro_filter(PenFilter& filter, float x, float y, float pressure, double time);

}  // namespace tavrin
