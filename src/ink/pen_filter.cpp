/*
 * Smooths pen samples with a low-pass filter whose cutoff rises with speed, so slow movement is
 * steadied and fast movement lags less. one_euro_filter rejects non-finite input before touching
 * any state, then runs position and pressure through their own channels with the same time. Each
 * channel smooths its rate of change, derives a cutoff from it and moves its previous output
 * towards the new value.
 */
#include "ink/pen_filter.h"

#include <cmath>

#include "base/floats.h"

namespace tavrin {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kMinAlpha = 0.00001f;
// Replacement for a time step that is zero, negative or not finite.
constexpr float kFallbackDt = 0.0001f;
// A pause longer than this (seconds) starts the channel afresh.
constexpr double kRestartGap = 1.0;

// The share of the new value to take, from near 0 to 1. A dt of 0.01 with a cutoff of 4.5 gives r
// = 0.283 and a share of 0.22.
float smoothing_alpha(float dt, float cutoff) {
  const float r = cutoff * kTwoPi * dt;
  if (!(std::isfinite(r) && r > 0.0f)) return kMinAlpha;
  const float a = r / (1.0f + r);
  if (!std::isfinite(a)) return kMinAlpha;
  return clamp_f(a, kMinAlpha, 1.0f);
}

float time_step(double now, double last) {
  const float dt = static_cast<float>(now - last);
  return (std::isfinite(dt) && dt > 0.0f) ? dt : kFallbackDt;
}

// The first sample of a channel, or the first after a long pause.
template <typename T>
bool restarts(const OneEuroChannel<T>& ch, double t) {
  // Time running backwards is no restart; time_step then supplies its fallback.
  return !ch.last_time || t - *ch.last_time > kRestartGap;
}

Vec2 filter_position(OneEuroChannel<Vec2>& ch, Vec2 v, double t) {
  if (restarts(ch, t) || !ch.previous) {
    ch.previous = v;
    ch.derivative = 0.0f;
    ch.last_time = t;
    return v;
  }
  const float dt = time_step(t, *ch.last_time);
  ch.last_time = t;
  const Vec2 prev = *ch.previous;
  // The distance is taken from the last filtered position, not the last raw one.
  const float dx = v.x - prev.x;
  const float dy = v.y - prev.y;
  float speed = std::sqrt(dx * dx + dy * dy) / dt;
  if (!std::isfinite(speed)) speed = 0.0f;
  const float a_d = smoothing_alpha(dt, ch.d_cutoff);
  const float s = (1.0f - a_d) * ch.derivative + a_d * speed;
  // At a smoothed speed of 100 the cutoff is 4.5 + 0.15 * 100 = 19.5, which for a dt of 0.01
  // raises the share from 0.22 to 0.55.
  const float cutoff = fmax_nan(ch.min_cutoff, ch.min_cutoff + ch.beta * s);
  const float a = smoothing_alpha(dt, cutoff);
  Vec2 out{prev.x + a * dx, prev.y + a * dy};
  // Holding the previous output keeps an overflow from entering the state and spoiling later
  // samples.
  if (!std::isfinite(out.x) || !std::isfinite(out.y)) out = prev;
  ch.previous = out;
  ch.derivative = std::isfinite(s) ? s : 0.0f;
  return out;
}

float filter_pressure(OneEuroChannel<float>& ch, float pc, double t) {
  if (restarts(ch, t)) {
    ch.previous = pc;
    ch.derivative = 0.0f;
    ch.last_time = t;
    return pc;
  }
  const float dt = time_step(t, *ch.last_time);
  ch.last_time = t;
  const float v = ch.previous.value_or(pc);
  float rate = (pc - v) / dt;
  if (!std::isfinite(rate)) rate = 0.0f;
  const float a_d = smoothing_alpha(dt, ch.d_cutoff);
  float r = (1.0f - a_d) * ch.derivative + a_d * rate;
  if (!std::isfinite(r)) r = ch.derivative;
  // The rate is signed, so its magnitude is used: pressing and releasing both raise the cutoff.
  float cutoff = ch.min_cutoff + ch.beta * std::fabs(r);
  if (!std::isfinite(cutoff)) cutoff = ch.min_cutoff;
  cutoff = fmax_nan(ch.min_cutoff, cutoff);
  const float a = smoothing_alpha(dt, cutoff);
  float out = (1.0f - a) * v + a * pc;
  if (!std::isfinite(out)) out = v;
  ch.previous = out;
  ch.derivative = r;
  return out;
}

}  // namespace

PressurePoint one_euro_filter(PenFilter& f, float x, float y, float pressure, double time) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pressure) || !std::isfinite(time)) {
    return f.last_output.value_or(PressurePoint{0.0f, 0.0f, 0.0f});
  }
  const float pc = clamp_f(pressure, 0.0f, 1.0f);
  const Vec2 pos = filter_position(f.position, Vec2{x, y}, time);
  const float p = filter_pressure(f.pressure, pc, time);
  const PressurePoint out{pos.x, pos.y, clamp_f(p, 0.0f, 1.0f)};
  f.last_output = out;
  return out;
}

}  // namespace tavrin
