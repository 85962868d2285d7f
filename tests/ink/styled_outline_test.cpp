/*
 * Checks how a stroke is cut into dashes or dots and how these become one strip. Width and style
 * give the lengths of dash and gap, a walk along the points cuts out the pieces, and each piece is
 * fitted as a stroke of its own before the strips are chained. Solid strokes skip the walk and go
 * straight to the spline fit, corners included.
 */
#include "ink/styled_outline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

StrokePoint sp(float x, float y, double t = 0.0, float p = 0.5f) { return StrokePoint{x, y, t, p}; }

TEST(DashPattern, ByWidthAndStyle) {
  struct Case {
    float width;
    LineStyle style;
    float dash, gap;
  };
  // Lengths grow with the width between fixed limits. A dash is 4.5 times the width, from 18 to
  // 120, and its gap 3 times, from 12 to 80: width 5 gives 22.5 and 15. A dot is 0.35 times the
  // width, from 1 to 6, and its gap 2.8 times, from 12 to 70: width 10 gives 3.5 and 28. A NaN
  // width ends at the lower limits.
  const Case cases[] = {
      {5, LineStyle::Dashed, 22.5f, 15},  {1, LineStyle::Dashed, 18, 12},    {100, LineStyle::Dashed, 120, 80},
      {1, LineStyle::Dotted, 1, 12},      {10, LineStyle::Dotted, 3.5f, 28}, {100, LineStyle::Dotted, 6, 70},
      {std::nanf(""), LineStyle::Dashed, 18, 12},
  };
  for (const Case& c : cases) {
    const DashPattern d = dash_pattern(c.width, c.style);
    EXPECT_FLOAT_EQ(d.dash, c.dash) << c.width;
    EXPECT_FLOAT_EQ(d.gap, c.gap) << c.width;
  }
}

// The x extents of each piece of a walk along the x axis.
std::vector<std::pair<float, float>> extents(const std::vector<std::vector<StrokePoint>>& pieces) {
  std::vector<std::pair<float, float>> out;
  // Needs pieces with at least one point, since front and back are undefined on an empty vector.
  for (const auto& p : pieces) out.emplace_back(p.front().x, p.back().x);
  return out;
}

TEST(DashPieces, Walks) {
  const DashPattern dashed5 = dash_pattern(5, LineStyle::Dashed);
  std::vector<StrokePoint> every10;
  for (int i = 0; i <= 10; ++i) every10.push_back(sp(10.0f * i, 0));
  struct Case {
    const char* name;
    std::vector<StrokePoint> pts;
    DashPattern pattern;
    std::vector<std::pair<float, float>> want;
  };
  // Dashes of 22.5 and gaps of 15 repeat every 37.5, so pieces start at 0, 37.5 and 75; the next
  // start, 112.5, lies past the end. Dots repeat every 13. A stroke that ends inside its first
  // dash stays whole.
  const Case cases[] = {
      {"straight stroke of length 100", {sp(0, 0), sp(100, 0)}, dashed5, {{0, 22.5f}, {37.5f, 60}, {75, 97.5f}}},
      {"same along many points", every10, dashed5, {{0, 22.5f}, {37.5f, 60}, {75, 97.5f}}},
      {"shorter than one dash", {sp(0, 0), sp(5, 0), sp(10, 0)}, dashed5, {{0, 10}}},
      {"one point", {sp(7, 0)}, dashed5, {{7, 7}}},
      {"all coincident: first two points", {sp(3, 0), sp(3, 0), sp(3, 0)}, dashed5, {{3, 3}}},
      {"dots of 1 and gaps of 12", {sp(0, 0), sp(30, 0)}, dash_pattern(1, LineStyle::Dotted),
       {{0, 1}, {13, 14}, {26, 27}}},
  };
  for (const Case& c : cases) {
    const auto pieces = dash_pieces(c.pts, c.pattern);
    const auto got = extents(pieces);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.want[i].first, 1e-4f) << c.name << " piece " << i;
      EXPECT_NEAR(got[i].second, c.want[i].second, 1e-4f) << c.name << " piece " << i;
    }
  }
  // Inner points stay in the piece that covers them.
  const auto pieces = dash_pieces(every10, dashed5);
  ASSERT_EQ(pieces[0].size(), 4u);  // 0, 10, 20, 22.5
  EXPECT_EQ(pieces[1].size(), 4u);  // 37.5, 40, 50, 60
}

TEST(DashPieces, SplitPointsInterpolateTimeAndPressure) {
  const std::vector<StrokePoint> pts = {sp(0, 0, 1.0, 0.0f), sp(100, 0, 2.0, 1.0f)};
  const auto pieces = dash_pieces(pts, dash_pattern(5, LineStyle::Dashed));
  ASSERT_EQ(pieces.size(), 3u);
  // The cut at 22.5 of 100 units lies 0.225 of the way along, so the time is 1 + 0.225 and the
  // pressure 0.225. The second piece starts at 37.5, hence 1.375.
  EXPECT_NEAR(pieces[0][1].t, 1.225, 1e-6);
  EXPECT_NEAR(pieces[0][1].p, 0.225f, 1e-6f);
  EXPECT_NEAR(pieces[1][0].t, 1.375, 1e-6);
}

TEST(StyledOutline, ChainsOneSplineFitPerPiece) {
  const OutlineParams params = outline_params(5);
  const std::vector<StrokePoint> line = {sp(0, 0), sp(100, 0)};
  // Every dash of 22.5 units is a two-point span of 2 steps: 20 + 6 + 20 positions.
  const OutlineStrip dashed = styled_outline(line, {}, params, 5, LineStyle::Dashed);
  // Three dashes of 46 positions, with two extra positions at each of the two joins: 142.
  EXPECT_EQ(dashed.size(), 3u * 46u + 2u * 2u);
  // The repeated positions make triangles without area, so the strip crosses the gap without
  // painting it.
  EXPECT_EQ(dashed[46], dashed[45]);  // the join repeats the last position
  EXPECT_EQ(dashed[47], dashed[48]);  // and the first of the next strip

  const std::vector<StrokePoint> shorty = {sp(0, 0), sp(10, 0)};
  // 10 units are less than one dash, so the result equals the plain fit with no joins.
  EXPECT_EQ(styled_outline(shorty, {}, params, 5, LineStyle::Dashed), spline_fit(shorty, {}, params));

  const std::vector<StrokePoint> corner = {sp(0, 0), sp(10, 0), sp(10, 10)};
  const std::vector<size_t> corners = {1};
  EXPECT_EQ(styled_outline(corner, corners, params, 5, LineStyle::Solid), spline_fit(corner, corners, params));
  // Dashes ignore the corners: the whole 20-unit stroke is one piece without a join.
  EXPECT_EQ(styled_outline(corner, corners, params, 5, LineStyle::Dashed), spline_fit(corner, {}, params));

  // No points give an empty strip, while a single point still gives the 42-position disc, so a tap
  // in a dotted style leaves a mark.
  EXPECT_EQ(styled_outline({}, {}, params, 5, LineStyle::Dotted).size(), 0u);
  EXPECT_EQ(styled_outline(std::vector<StrokePoint>{sp(1, 1)}, {}, params, 5, LineStyle::Dotted).size(), 42u);
}

}  // namespace
}  // namespace tavrin
