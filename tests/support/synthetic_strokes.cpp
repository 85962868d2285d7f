/*
 * Builds lists of stroke points from geometric figures. Polylines, closed or rounded, are reduced
 * to a vertex list and sampled by along_path, while circles go through ellipse_arc. Every stroke
 * point is made by make_point, which derives time and pressure from the point's index. Each
 * generator seeds its own Rng, so equal arguments repeat the same stroke whatever was drawn
 * before.
 */
#include "support/synthetic_strokes.h"

#include <cmath>
#include <cstddef>

namespace tavrin::synth {

namespace {

constexpr double kPiD = 3.14159265358979323846;

// Pressure of the i-th point: a slow swell between 0.35 and 0.75, as a hand gives it.
float pressure_at(std::size_t i) { return 0.55f + 0.2f * static_cast<float>(std::sin(0.17 * static_cast<double>(i))); }

// Time follows the index, not the distance: point 125 is at 1 s. Jitter is drawn for x first and
// then y, so changing that order would change every jittered figure; amplitude 0 draws nothing
// from rng.
StrokePoint make_point(double x, double y, std::size_t i, Rng& rng, float amplitude) {
  float fx = static_cast<float>(x);
  float fy = static_cast<float>(y);
  if (amplitude != 0.0f) {
    fx += amplitude * rng.symmetric();
    fy += amplitude * rng.symmetric();
  }
  return StrokePoint{fx, fy, 0.008 * static_cast<double>(i), pressure_at(i)};
}

}  // namespace

uint64_t Rng::next() {
  // Only this addition changes the state, wrapping modulo 2^64; the steps below scramble a copy.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float Rng::symmetric() {
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53.
  const double unit = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
  return static_cast<float>(unit * 2.0 - 1.0);
}

// With c = (10, 10) and r = 5, 90 degrees gives (10, 15), which is below the centre on screen.
Vec2 polar(Vec2 c, float r, float deg) {
  const double rad = static_cast<double>(deg) * kPiD / 180.0;
  return Vec2{static_cast<float>(c.x + r * std::cos(rad)), static_cast<float>(c.y + r * std::sin(rad))};
}

std::vector<StrokePoint> along_path(std::span<const Vec2> path, float spacing, Noise noise) {
  std::vector<StrokePoint> out;
  Rng rng(noise.seed);
  if (path.empty()) return out;
  out.push_back(make_point(path[0].x, path[0].y, 0, rng, noise.amplitude));
  for (std::size_t i = 1; i < path.size(); ++i) {
    const double ax = path[i - 1].x, ay = path[i - 1].y;
    const double dx = path[i].x - ax, dy = path[i].y - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Rounding up makes spacing an upper limit: a length of 10 at spacing 4 gives 3 steps of 3.33.
    // A repeated vertex gives 0 steps and adds no point; a spacing of zero or less keeps just the
    // vertices.
    const int steps = spacing > 0.0f ? static_cast<int>(std::ceil(len / spacing)) : 1;
    // Starts at 1 because the segment's first vertex was already added as the end of the one
    // before.
    for (int k = 1; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      out.push_back(make_point(ax + dx * t, ay + dy * t, out.size(), rng, noise.amplitude));
    }
  }
  return out;
}

// With noise, the closing point gets its own jitter, so it need not coincide with the first. No
// corners give an empty stroke.
std::vector<StrokePoint> closed_path(std::span<const Vec2> corners, float spacing, Noise noise) {
  std::vector<Vec2> loop(corners.begin(), corners.end());
  if (!loop.empty()) loop.push_back(loop.front());
  return along_path(loop, spacing, noise);
}

// For a corner (10, 0) between (0, 0) and (10, 10) with cut 2, the curve runs from (8, 0) to (10,
// 2) and passes (9.5, 0.5) at t = 0.5. Fewer than three corners give an empty stroke.
std::vector<StrokePoint> rounded_closed_path(std::span<const Vec2> corners, float cut, float spacing,
                                             Noise noise) {
  const std::size_t k = corners.size();
  std::vector<Vec2> path;
  auto toward = [](Vec2 from, Vec2 to, float dist) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Coinciding points have no direction, so the result stays at from instead of dividing by
    // zero.
    const double f = len > 0.0 ? dist / len : 0.0;
    return Vec2{static_cast<float>(from.x + dx * f), static_cast<float>(from.y + dy * f)};
  };
  // The extra round at i = k returns to corner 0 and adds only its curve's first point, which
  // closes the loop.
  for (std::size_t i = 0; i <= k && k >= 3; ++i) {
    const Vec2 p = corners[i % k];
    // Adding k first keeps the unsigned index from wrapping below zero at corner 0.
    const Vec2 a = toward(p, corners[(i + k - 1) % k], cut);
    const Vec2 b = toward(p, corners[(i + 1) % k], cut);
    constexpr int kCurve = 12;
    for (int j = 0; j <= kCurve; ++j) {
      if (i == k && j > 0) break;  // back where the loop began
      const double t = static_cast<double>(j) / kCurve;
      const double wa = (1 - t) * (1 - t), wp = 2 * t * (1 - t), wb = t * t;
      path.push_back(Vec2{static_cast<float>(wa * a.x + wp * p.x + wb * b.x),
                          static_cast<float>(wa * a.y + wp * p.y + wb * b.y)});
    }
  }
  return along_path(path, spacing, noise);
}

std::vector<StrokePoint> ellipse_arc(Vec2 center, float rx, float ry, float rotation_deg, float start_deg,
                                     float sweep_deg, int count, Noise noise) {
  std::vector<StrokePoint> out;
  Rng rng(noise.seed);
  const double rot = rotation_deg * kPiD / 180.0;
  for (int i = 0; i <= count; ++i) {
    // The angle is the ellipse's parameter before rotation, so points are not equally far apart
    // along the curve unless rx equals ry. With rx = 10 and rotation 90, angle 0 lands 10 units
    // below the centre.
    const double a = (start_deg + sweep_deg * static_cast<double>(i) / count) * kPiD / 180.0;
    const double lx = rx * std::cos(a);
    const double ly = ry * std::sin(a);
    const double x = center.x + lx * std::cos(rot) - ly * std::sin(rot);
    const double y = center.y + lx * std::sin(rot) + ly * std::cos(rot);
    out.push_back(make_point(x, y, out.size(), rng, noise.amplitude));
  }
  return out;
}

std::vector<StrokePoint> circle(Vec2 center, float radius, int count, Noise noise) {
  return ellipse_arc(center, radius, radius, 0.0f, 0.0f, 360.0f, count, noise);
}

std::vector<Vec2> regular_corners(Vec2 center, float radius, int k, float start_deg) {
  std::vector<Vec2> out;
  // The first corner is not repeated at the end; closed_path adds it. Four corners from 45 degrees
  // lie at 45, 135, 225 and 315.
  for (int i = 0; i < k; ++i) out.push_back(polar(center, radius, start_deg + 360.0f * static_cast<float>(i) / k));
  return out;
}

std::vector<StrokePoint> scribble(Vec2 start, int count, float step, uint64_t seed) {
  std::vector<StrokePoint> out;
  Rng rng(seed);
  double x = start.x, y = start.y, heading = 0.0;
  for (int i = 0; i < count; ++i) {
    out.push_back(make_point(x, y, out.size(), rng, 0.0f));
    // Each turn is at most 0.9 radians, about 52 degrees, and adds to the previous heading.
    heading += 0.9 * rng.symmetric();  // keeps turning, never settles into a figure
    x += step * std::cos(heading);
    y += step * std::sin(heading);
  }
  return out;
}

std::vector<StrokePoint> from_positions(std::span<const Vec2> positions) {
  std::vector<StrokePoint> out;
  // The seed has no effect, since amplitude 0 draws no numbers.
  Rng rng(1);
  for (const Vec2 p : positions) out.push_back(make_point(p.x, p.y, out.size(), rng, 0.0f));
  return out;
}

std::vector<Vec2> positions(std::span<const StrokePoint> points) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const StrokePoint& p : points) out.push_back(Vec2{p.x, p.y});
  return out;
}

}  // namespace tavrin::synth
