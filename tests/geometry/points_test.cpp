/*
 * Checks how vertex lists are chained into one triangle strip, and how a bounding box is taken
 * from stroke points or, without any, from vertices.
 */
#include "geometry/points.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

Vertex v(float x, float y) { return Vertex{{x, y}, {0, 0, 0, 1}}; }

TEST(StripChaining, JoinsPiecesWithDegenerateTriangles) {
  std::vector<Vertex> strip;
  const std::vector<Vertex> a = {v(0, 0), v(1, 0), v(0, 1)};
  const std::vector<Vertex> b = {v(5, 5), v(6, 5)};
  append_strip_piece(strip, a);
  EXPECT_EQ(strip.size(), 3u);  // the first piece needs no join
  append_strip_piece(strip, b);
  // Three of a, two for the join, two of b. The join repeats a's last and b's first vertex, giving
  // triangles of zero area.
  ASSERT_EQ(strip.size(), 3u + 2u + 2u);
  EXPECT_EQ(strip[3], a.back());
  EXPECT_EQ(strip[4], b.front());
  // An empty piece adds nothing, not even a join.
  append_strip_piece(strip, {});
  EXPECT_EQ(strip.size(), 7u);
}

TEST(Bounds, Table) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::vector<StrokePoint> points;
    std::vector<Vertex> vertices;
    Bbox want;
  };
  // A box reads min x, min y, max x, max y: (3, 4) and (1, 9) give 1, 4, 3, 9.
  const Case cases[] = {
      {"empty", {}, {}, {0, 0, 0, 0}},
      {"points", {{3, 4, 0, 1}, {1, 9, 0, 1}}, {}, {1, 4, 3, 9}},
      {"vertices when no points", {}, {v(-2, 1), v(4, -3)}, {-2, -3, 4, 1}},
      {"points win over vertices", {{1, 1, 0, 1}}, {v(100, 100)}, {1, 1, 1, 1}},
      {"nan x leaves extent to others", {{nan, 2, 0, 1}, {5, 3, 0, 1}, {7, 1, 0, 1}}, {}, {5, 1, 7, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bounds_of(c.points, c.vertices), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
