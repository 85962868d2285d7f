#include "render/stroke_lod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr std::array<float, 4> kInk{0.1f, 0.1f, 0.15f, 1.0f};

// A strip along a circular arc of radius r about (cx, cy), half width h, `pairs` samples.
std::vector<Vertex> arc_strip(float cx, float cy, float r, float h, float from, float to, int pairs,
                              std::array<float, 4> color = kInk) {
  std::vector<Vertex> out;
  for (int i = 0; i < pairs; ++i) {
    const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(pairs - 1);
    const float c = std::cos(a);
    const float s = std::sin(a);
    out.push_back(Vertex{{cx + (r - h) * c, cy + (r - h) * s}, color});
    out.push_back(Vertex{{cx + (r + h) * c, cy + (r + h) * s}, color});
  }
  return out;
}

float segment_distance(std::array<float, 2> p, std::array<float, 2> a, std::array<float, 2> b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

// The distance of p from the polyline through the vertices of one parity of `strip`.
float side_distance(std::array<float, 2> p, const std::vector<Vertex>& strip, size_t parity) {
  float best = INFINITY;
  for (size_t i = parity; i + 2 < strip.size(); i += 2) {
    best = std::min(best, segment_distance(p, strip[i].pos, strip[i + 2].pos));
  }
  return best;
}

// Every vertex of the level is a vertex of the exact strip at the same parity, first and last
// pairs included, and every exact vertex lies within the tolerance of its side as the level
// draws it.
void expect_within(const std::vector<Vertex>& exact, float tolerance, size_t* kept = nullptr) {
  std::vector<Vertex> level;
  simplify_strip(exact, tolerance, level);
  ASSERT_GE(level.size(), 4u);
  ASSERT_EQ(level.size() % 2, exact.size() % 2);
  EXPECT_EQ(level[0], exact[0]);
  EXPECT_EQ(level[1], exact[1]);
  EXPECT_EQ(level.back(), exact.back());
  size_t from = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    size_t j = from;
    while (j < exact.size() && !(exact[j] == level[i] && j % 2 == i % 2)) ++j;
    ASSERT_LT(j, exact.size()) << "vertex " << i << " is not an exact vertex at its parity, in order";
    from = j + 1;
  }
  for (size_t i = 0; i < exact.size(); ++i) {
    EXPECT_LE(side_distance(exact[i].pos, level, i % 2), tolerance * 1.01f) << "vertex " << i;
  }
  if (kept != nullptr) *kept = level.size();
}

TEST(StrokeLod, StraightStripKeepsItsEnds) {
  std::vector<Vertex> strip;
  for (int i = 0; i < 100; ++i) {
    strip.push_back(Vertex{{static_cast<float>(i), 10.0f}, kInk});
    strip.push_back(Vertex{{static_cast<float>(i), 14.0f}, kInk});
  }
  size_t kept = 0;
  expect_within(strip, 1.0f, &kept);
  EXPECT_EQ(kept, 4u);
}

// Curves keep more pairs the finer the tolerance, and stay within it at every tolerance.
TEST(StrokeLod, CurvesStayWithinTheTolerance) {
  const std::vector<Vertex> arcs[] = {
      arc_strip(0, 0, 30, 2, 0.0f, 3.0f, 400),     // a wide bend
      arc_strip(50, 50, 3, 1.5f, 0.0f, 6.0f, 300),  // a tight loop
      arc_strip(0, 0, 200, 5, 0.0f, 0.3f, 500),    // nearly straight
  };
  for (const auto& arc : arcs) {
    size_t previous = arc.size() + 1;
    for (uint32_t level = 1; level <= kStrokeLodLevels; ++level) {
      size_t kept = 0;
      expect_within(arc, lod_tolerance(level), &kept);
      EXPECT_LE(kept, previous) << "level " << level;
      previous = kept;
    }
    EXPECT_LT(previous, arc.size() / 4);
  }
}

// The cap of a stroke turns back along itself: that is never merged away.
TEST(StrokeLod, TurningBackIsKept) {
  std::vector<Vertex> strip;
  for (int i = 0; i < 50; ++i) strip.push_back(Vertex{{static_cast<float>(i), 0.0f}, kInk}),
                                 strip.push_back(Vertex{{static_cast<float>(i), 2.0f}, kInk});
  for (int i = 48; i >= 0; --i) strip.push_back(Vertex{{static_cast<float>(i), 0.5f}, kInk}),
                                  strip.push_back(Vertex{{static_cast<float>(i), 1.5f}, kInk});
  std::vector<Vertex> level;
  simplify_strip(strip, 1.0f, level);
  const bool has_turn = std::any_of(level.begin(), level.end(), [](const Vertex& v) { return v.pos[0] == 49.0f; });
  EXPECT_TRUE(has_turn);
}

// Pieces chained with zero-area joins (dashes) keep the joins: no triangle bridges a gap.
TEST(StrokeLod, JoinsOfChainedPiecesStay) {
  std::vector<Vertex> strip;
  for (int dash = 0; dash < 3; ++dash) {
    std::vector<Vertex> piece;
    for (int i = 0; i < 20; ++i) {
      const float x = 30.0f * static_cast<float>(dash) + static_cast<float>(i);
      piece.push_back(Vertex{{x, 0.0f}, kInk});
      piece.push_back(Vertex{{x, 3.0f}, kInk});
    }
    append_strip_piece(strip, piece);
  }
  std::vector<Vertex> level;
  simplify_strip(strip, 4.0f, level);
  EXPECT_LT(level.size(), strip.size() / 3);
  // Between two dashes only zero-area triangles: any triangle with vertices of two dashes
  // has two equal vertices.
  const auto dash_of = [](const Vertex& v) { return static_cast<int>(v.pos[0] / 30.0f); };
  for (size_t i = 0; i + 2 < level.size(); ++i) {
    const Vertex& a = level[i];
    const Vertex& b = level[i + 1];
    const Vertex& c = level[i + 2];
    if (dash_of(a) == dash_of(b) && dash_of(b) == dash_of(c)) continue;
    EXPECT_TRUE(a == b || b == c || a == c) << "triangle " << i << " bridges two dashes";
  }
}

TEST(StrokeLod, ColourChangesAndShortStripsAreKept) {
  std::vector<Vertex> strip = arc_strip(0, 0, 100, 2, 0.0f, 0.2f, 40);
  std::vector<Vertex> red = arc_strip(0, 0, 100, 2, 0.2f, 0.4f, 40, {1, 0, 0, 1});
  strip.insert(strip.end(), red.begin(), red.end());
  std::vector<Vertex> level;
  simplify_strip(strip, 2.0f, level);
  // The last ink pair before the change and the first red one both stay.
  EXPECT_NE(std::find(level.begin(), level.end(), strip[78]), level.end());
  EXPECT_NE(std::find(level.begin(), level.end(), strip[80]), level.end());

  const std::vector<Vertex> short_strip = arc_strip(0, 0, 10, 1, 0.0f, 0.1f, 2);
  level.clear();
  simplify_strip(short_strip, 5.0f, level);
  EXPECT_EQ(level, short_strip);
  level.clear();
  const std::vector<Vertex> arc = arc_strip(0, 0, 30, 2, 0.0f, 3.0f, 100);
  simplify_strip(arc, 0.0f, level);
  EXPECT_EQ(level, arc);
}

// The levels made one from the other stay within their own tolerance of the exact strip.
TEST(StrokeLod, EveryLevelStaysNearTheExactStrip) {
  const std::vector<Vertex> arc = arc_strip(50, 50, 40, 3, 0.0f, 5.0f, 2000);
  std::array<LodStrips, kStrokeLodLevels> levels;
  add_lod_levels(levels, arc);
  size_t previous = arc.size();
  for (uint32_t k = 0; k < kStrokeLodLevels; ++k) {
    const std::vector<Vertex>& level = levels[k].vertices;
    ASSERT_EQ(levels[k].ranges.size(), 1u);
    EXPECT_EQ(levels[k].ranges[0][1], level.size());
    EXPECT_LE(level.size(), previous);
    previous = level.size();
    for (size_t i = 0; i < arc.size(); ++i) {
      ASSERT_LE(side_distance(arc[i].pos, level, i % 2), lod_tolerance(k + 1) * 1.01f) << "level " << k + 1;
    }
  }
  EXPECT_LT(previous, 40u);
}

TEST(StrokeLod, LevelRangesFollowEachOther) {
  LodStrips level;
  const std::vector<Vertex> a = arc_strip(0, 0, 30, 2, 0.0f, 3.0f, 100);
  const std::vector<Vertex> b = arc_strip(0, 0, 10, 2, 0.0f, 1.0f, 3);
  add_lod_stroke(level, a, 2.0f);
  add_lod_stroke(level, b, 2.0f);
  ASSERT_EQ(level.ranges.size(), 2u);
  EXPECT_EQ(level.ranges[0][0], 0u);
  EXPECT_EQ(level.ranges[1][0], level.ranges[0][1]);
  EXPECT_EQ(level.ranges[1][1], level.vertices.size());
  EXPECT_EQ(level.ranges[1][1] - level.ranges[1][0], b.size());
}

// The level for a zoom is the coarsest whose tolerance is a quarter pixel or less there.
TEST(StrokeLod, LevelForScale) {
  EXPECT_EQ(lod_tolerance(0), 0.0f);
  for (uint32_t level = 1; level <= kStrokeLodLevels; ++level) {
    const float scale = kLodPixelError / lod_tolerance(level);
    EXPECT_EQ(lod_level_for_scale(scale), level);
    EXPECT_EQ(lod_level_for_scale(scale * 1.01f), level - 1);
    EXPECT_GT(lod_tolerance(level), lod_tolerance(level - 1));
  }
  EXPECT_EQ(lod_level_for_scale(10.0f), 0u);
  EXPECT_EQ(lod_level_for_scale(0.001f), kStrokeLodLevels);
  EXPECT_EQ(lod_level_for_scale(0.0f), 0u);
  EXPECT_EQ(lod_level_for_scale(-1.0f), 0u);
  EXPECT_EQ(lod_level_for_scale(NAN), 0u);
}

}  // namespace
}  // namespace tavrin
