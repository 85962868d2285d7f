#include "render/stroke_lod.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin {
namespace {

constexpr float kLevelTolerance[kStrokeLodLevels + 1] = {0.0f, 0.1f, 0.3f, 1.0f, 3.0f, 10.0f};

// One side of the strip seen from the last kept pair: the points since then are accepted while
// they stay within `tol` of the line from the anchor in the direction of the first point that
// left the anchor's neighbourhood, and do not turn back along it. The kept outline then lies
// within twice `tol` of every dropped point.
struct Side {
  std::array<float, 2> anchor{};
  std::array<float, 2> dir{};
  bool has_dir = false;
  float reach = 0.0f;

  void reset(std::array<float, 2> p) {
    anchor = p;
    has_dir = false;
    reach = 0.0f;
  }

  bool accepts(std::array<float, 2> q, float tol) {
    const float dx = q[0] - anchor[0];
    const float dy = q[1] - anchor[1];
    if (!has_dir) {
      const float d2 = dx * dx + dy * dy;
      if (d2 <= tol * tol) return true;
      const float d = std::sqrt(d2);
      dir = {dx / d, dy / d};
      has_dir = true;
      reach = d;
      return true;
    }
    const float along = dx * dir[0] + dy * dir[1];
    const float across = dx * dir[1] - dy * dir[0];
    if (!(std::fabs(across) <= tol) || along < reach - tol) return false;
    reach = std::max(reach, along);
    return true;
  }
};

bool same_position(const Vertex& a, const Vertex& b) { return a.pos == b.pos; }

}  // namespace

float lod_tolerance(uint32_t level) { return level <= kStrokeLodLevels ? kLevelTolerance[level] : 0.0f; }

uint32_t lod_level_for_scale(float pixels_per_unit) {
  if (!(pixels_per_unit > 0.0f) || !std::isfinite(pixels_per_unit)) return 0;
  for (uint32_t level = kStrokeLodLevels; level >= 1; --level) {
    if (lod_tolerance(level) * pixels_per_unit <= kLodPixelError) return level;
  }
  return 0;
}

void simplify_strip(std::span<const Vertex> strip, float tolerance, std::vector<Vertex>& out) {
  const size_t n = strip.size();
  if (n < 6 || !(tolerance > 0.0f)) {
    out.insert(out.end(), strip.begin(), strip.end());
    return;
  }
  const size_t pairs = n / 2;
  const float tol = tolerance * 0.5f;
  // A repeated vertex is a zero-area join between chained pieces: the pairs around it stay, so
  // no triangle bridges the gap between two dashes.
  const auto repeated = [&](size_t i) { return i >= 1 && i < n && same_position(strip[i], strip[i - 1]); };
  const auto structural = [&](size_t j) {
    for (size_t i = 2 * j >= 2 ? 2 * j - 2 : 0; i <= 2 * j + 3; ++i) {
      if (repeated(i)) return true;
    }
    return false;
  };
  const auto emit = [&](size_t j) {
    out.push_back(strip[2 * j]);
    out.push_back(strip[2 * j + 1]);
  };
  Side a;
  Side b;
  size_t anchor = 0;
  const auto keep = [&](size_t j) {
    emit(j);
    anchor = j;
    a.reset(strip[2 * j].pos);
    b.reset(strip[2 * j + 1].pos);
  };
  keep(0);
  for (size_t j = 1; j < pairs; ++j) {
    const bool forced = structural(j) || !(strip[2 * j].color == strip[2 * anchor].color) ||
                        !(strip[2 * j + 1].color == strip[2 * anchor + 1].color);
    if (forced) {
      if (anchor != j - 1) emit(j - 1);
      keep(j);
      continue;
    }
    if (a.accepts(strip[2 * j].pos, tol) && b.accepts(strip[2 * j + 1].pos, tol)) continue;
    if (anchor != j - 1) {
      keep(j - 1);
      // The pair next to a fresh anchor is always accepted: it only starts the directions.
      a.accepts(strip[2 * j].pos, tol);
      b.accepts(strip[2 * j + 1].pos, tol);
    } else {
      keep(j);
    }
  }
  if (anchor != pairs - 1) emit(pairs - 1);
  if (n % 2 == 1) out.push_back(strip[n - 1]);
}

void add_lod_stroke(LodStrips& level, std::span<const Vertex> strip, float tolerance) {
  const auto first = static_cast<uint32_t>(level.vertices.size());
  simplify_strip(strip, tolerance, level.vertices);
  level.ranges.push_back({first, static_cast<uint32_t>(level.vertices.size())});
}

}  // namespace tavrin

namespace tavrin {

void add_lod_levels(std::array<LodStrips, kStrokeLodLevels>& levels, std::span<const Vertex> strip, uint32_t first) {
  first = std::clamp<uint32_t>(first, 1, kStrokeLodLevels);
  // The levels before `first` are made all the same, each from the one before, so that a level
  // is the same whichever levels are kept; they pass through these lists and are not kept.
  thread_local std::array<std::vector<Vertex>, 2> passing;
  std::span<const Vertex> from = strip;
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    const float tolerance = lod_tolerance(k + 1) - lod_tolerance(k);
    if (k + 1 < first) {
      std::vector<Vertex>& out = passing[k % 2];
      out.clear();
      simplify_strip(from, tolerance, out);
      from = out;
      continue;
    }
    LodStrips& level = levels[k];
    add_lod_stroke(level, from, tolerance);
    const VertexRange r = level.ranges.back();
    from = std::span<const Vertex>(level.vertices).subspan(r[0], r[1] - r[0]);
  }
}

}  // namespace tavrin
