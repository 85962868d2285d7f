// Small vector arithmetic on Vec2 for the geometry code, all in float.
//
// The operators live in their own namespace so that other modules' helpers for Vec2 cannot
// collide with them; geometry sources bring them in with `using namespace tavrin::vecmath`.
#pragma once

#include <cmath>

#include "geometry/vocabulary.h"

namespace tavrin::vecmath {

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {s * a.x, s * a.y}; }

inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length_sq(Vec2 a) { return a.x * a.x + a.y * a.y; }
inline float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The vector turned a quarter toward +y: (−y, x).
inline Vec2 perp(Vec2 v) { return {-v.y, v.x}; }

// v / |v|, or (0, 0) when 1/|v| is not a finite number greater than zero (a zero-length or
// non-finite vector), so degenerate directions vanish instead of spreading NaN.
inline Vec2 unit(Vec2 v) {
  const float inv = 1.0f / length(v);
  if (!(std::isfinite(inv) && inv > 0.0f)) return {0.0f, 0.0f};
  return {v.x * inv, v.y * inv};
}

}  // namespace tavrin::vecmath
