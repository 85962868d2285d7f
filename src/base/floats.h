// Float rules that the geometry relies on, in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tavrin {

// min/max that ignore NaN: when one side is NaN the other is returned.
inline float fmin_nan(float a, float b) { return std::fmin(a, b); }
inline float fmax_nan(float a, float b) { return std::fmax(a, b); }
inline double fmin_nan(double a, double b) { return std::fmin(a, b); }
inline double fmax_nan(double a, double b) { return std::fmax(a, b); }

// Clamp that keeps NaN out: NaN becomes lo.
inline float clamp_f(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}

// Float-to-integer conversion that saturates at the target's range; NaN gives 0.
// A plain cast is undefined behaviour outside the range.
template <typename I, typename F>
I saturating_cast(F v) {
  static_assert(std::is_integral_v<I> && std::is_floating_point_v<F>);
  if (std::isnan(v)) return 0;
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  // max() of a 64-bit type is not representable; its float value rounds up to 2^N.
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);  // truncates toward zero
}

// Rounding half away from zero (std::round already does this; named for clarity at call sites).
inline float round_half_away(float v) { return std::round(v); }
inline double round_half_away(double v) { return std::round(v); }

// A total order on floats for sorting: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline int32_t total_order_key(float v) {
  int32_t bits;
  static_assert(sizeof bits == sizeof v);
  __builtin_memcpy(&bits, &v, sizeof bits);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}
inline bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

inline int64_t total_order_key(double v) {
  int64_t bits;
  static_assert(sizeof bits == sizeof v);
  __builtin_memcpy(&bits, &v, sizeof bits);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}
inline bool total_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

}  // namespace tavrin
