/*
 * Feeds pen samples to a live stroke and checks what the stroke holds after each call. A sample
 * may first be moved onto the ruler's snap line; it then passes the filter and ends up in separate
 * lists of raw input, filtered samples and live points. Tessellation turns the filtered samples
 * into coloured vertices. Expected values come from running the same filter, thinning and outline
 * functions next to the stroke, so these tests check the wiring between the steps rather than the
 * maths inside them. Ruler snapping and buffer growth are tested on their own, without a stroke.
 */
#include "ink/live_stroke_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/simplify.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Holds the state that begin and extend share. A test sets the ruler and the style before begin,
// since begin already decides whether the stroke snaps and leaves the result in snap.
struct Live {
  LiveStroke stroke;
  SnapLine snap;
  Ruler ruler;
  void begin(float x, float y, float p, double t) { begin_live_stroke(stroke, snap, ruler, x, y, p, t); }
  bool extend(float x, float y, float p, double t) { return extend_live_stroke(stroke, snap, ruler, x, y, p, t); }
};

TEST(RulerSnap, OnlyNearAnEdgeAndAlongTheRuler) {
  Ruler ruler{true, {1000, 1000}, 0.0f};  // horizontal: edges at y 840 and 1160
  // Neighbouring rows bracket each limit: 60 beyond the edge snaps and 70 does not, 1360 along the
  // ruler snaps and 1400 does not. The snapped line lies 162.5 from the centre line, the ruler's
  // 160 plus half the stroke width, so the side of the stroke touches the edge and not its middle.
  struct Case {
    const char* name;
    Vec2 at;
    bool snaps;
    float line_y;
  } cases[] = {
      {"10 inside the lower edge", {1000, 1150}, true, 1000 + 160 + 2.5f},
      {"10 inside the upper edge", {1200, 850}, true, 1000 - 160 - 2.5f},
      {"60 outside the edge still", {1000, 1220}, true, 1162.5f},
      {"70 outside the edge", {1000, 1230}, false, 0},
      {"on the centre line", {1000, 1000}, false, 0},
      {"1400 along the ruler", {2400, 1150}, false, 0},
      {"1360 along the ruler", {2360, 1150}, true, 1162.5f},
  };
  for (const Case& c : cases) {
    const SnapLine s = ruler_snap(ruler, 0.5f, c.at.x, c.at.y);  // half the width: 2.5 units
    EXPECT_EQ(s.active, c.snaps) << c.name;
    if (!s.active) continue;
    EXPECT_FLOAT_EQ(s.point.y, c.line_y) << c.name;
    EXPECT_FLOAT_EQ(s.direction.x, 1.0f);
  }
  // The same position snapped in the first row, so only the hidden ruler can explain the refusal.
  ruler.visible = false;
  EXPECT_FALSE(ruler_snap(ruler, 0.5f, 1000, 1150).active);
}

TEST(LiveStroke, ASnappedStrokeRunsParallelToTheRuler) {
  Live live;
  live.ruler = Ruler{true, {1000, 1000}, 0.5f};  // turned by about 28.6 degrees
  // n points across the turned ruler and u along it, both of length 1. The dot product of n with
  // an offset from the centre is therefore the signed distance from the centre line.
  const Vec2 n{-std::sin(0.5f), std::cos(0.5f)};
  const Vec2 u{std::cos(0.5f), std::sin(0.5f)};
  // 150 units from the centre line: 10 inside the edge.
  const Vec2 start{1000 + 150 * n.x, 1000 + 150 * n.y};
  live.begin(start.x, start.y, 0.5f, 0.0);
  ASSERT_TRUE(live.snap.active);
  for (int i = 1; i <= 20; ++i) {
    // The pen wanders off the line; the stroke does not.
    const float wobble = (i % 2 ? 30.0f : -30.0f);
    // The input lies 180 from the centre line on odd steps and 120 on even ones, while moving 10
    // along the ruler each time.
    live.extend(start.x + 10.0f * i * u.x + wobble * n.x, start.y + 10.0f * i * u.y + wobble * n.y, 0.5f, 0.01 * i);
  }
  // Guards the loop below, which would pass on an empty list.
  ASSERT_GT(live.stroke.raw_samples.size(), 10u);
  for (const StrokePoint& p : live.stroke.raw_samples) {
    const float across = (p.x - 1000) * n.x + (p.y - 1000) * n.y;
    EXPECT_NEAR(across, 162.5f, 1e-2f);
  }
}

TEST(LiveStroke, SamplesCloserThanThreeTenthsChangeNothingButAdvanceTheFilter) {
  Live live;
  live.begin(100, 100, 0.5f, 0.0);
  ASSERT_EQ(live.stroke.live_points.size(), 1u);
  // Gets the same samples in the same order as the live stroke, including the one that is not
  // stored, and so shows what the live filter must hold.
  PenFilter reference;
  (void)one_euro_filter(reference, 100, 100, 0.5f, 0.0);

  // A move of 0.2 is under the limit of 0.3, so extend returns false and the three lists keep
  // their single entry.
  EXPECT_FALSE(live.extend(100.2f, 100, 0.6f, 0.01));
  (void)one_euro_filter(reference, 100.2f, 100, 0.6f, 0.01);
  EXPECT_EQ(live.stroke.raw_samples.size(), 1u);
  EXPECT_EQ(live.stroke.live_points.size(), 1u);
  EXPECT_EQ(live.stroke.filtered_samples.size(), 1u);
  EXPECT_EQ(live.stroke.filter_state.last_output, reference.last_output);

  EXPECT_TRUE(live.extend(110, 100, 0.6f, 0.02));
  // Matches only if the skipped sample reached the live filter: without it the time step here
  // would be 0.02 instead of 0.01 and the filtered point would differ.
  const PressurePoint f = one_euro_filter(reference, 110, 100, 0.6f, 0.02);
  EXPECT_EQ(live.stroke.raw_samples.size(), 2u);
  ASSERT_EQ(live.stroke.live_points.size(), 2u);
  EXPECT_EQ(live.stroke.live_points.back(), f);
  // A filtered sample pairs the filtered position and pressure with the unfiltered time of the
  // input.
  EXPECT_EQ(live.stroke.filtered_samples.back(), (StrokePoint{f.x, f.y, 0.02, f.p}));
}

TEST(LiveStroke, InputIsStoredAtLeastThreeTenthsApartEvenWhenTheFilterLags) {
  Live live;
  live.begin(0, 0, 1.0f, 0.0);
  live.extend(0.31f, 0, 1.0f, 0.001);  // stored, though its filtered point barely moves
  // 0.19 from the stored 0.31, so it is dropped. Measured from the filtered point, which is still
  // near 0, it would be far enough away and become a third entry.
  live.extend(0.5f, 0, 1.0f, 0.002);   // within 0.3 of the last stored input
  ASSERT_EQ(live.stroke.raw_samples.size(), 2u);
  EXPECT_FLOAT_EQ(live.stroke.raw_samples[1].x, 0.31f);
}

TEST(LiveStroke, ANaNPressureIsNotStoredButThePointShowsWhereThePenIs) {
  Live live;
  live.begin(500, 400, kNaN, 1.0);
  EXPECT_TRUE(live.stroke.raw_samples.empty());
  ASSERT_EQ(live.stroke.live_points.size(), 1u);
  EXPECT_EQ(live.stroke.live_points[0], (PressurePoint{500, 400, 0}));
  tessellate_live_stroke(live.stroke);
  EXPECT_GT(live.stroke.live_vertex_count, 0u);
  // The dot has the smallest half width, as its pressure is 0, so its first vertex lies within 5
  // of the pen.
  EXPECT_NEAR(live.stroke.live_vertices[0].pos[0], 500, 5);
}

TEST(LiveStroke, ANonFinitePositionStartsNothingAndTheNextSampleStarts) {
  Live live;
  live.begin(kNaN, 400, 0.5f, 1.0);
  EXPECT_TRUE(live.stroke.live_points.empty());
  EXPECT_TRUE(live.stroke.filtered_samples.empty());
  // With no point to continue from, extend does the work of begin: the sample is kept at exactly
  // 300, as the first sample of a filter passes unsmoothed.
  EXPECT_TRUE(live.extend(300, 200, 0.5f, 1.01));
  ASSERT_EQ(live.stroke.live_points.size(), 1u);
  EXPECT_EQ(live.stroke.live_points[0].x, 300);
}

TEST(LiveStroke, BeginForgetsThePreviousStrokeButKeepsTheStyle) {
  Live live;
  live.stroke.live_colour = {1, 0, 0, 1};
  live.begin(0, 0, 0.5f, 0.0);
  live.extend(10, 0, 0.5f, 0.01);
  // Gives the first stroke vertices, so that the count of 0 after the second begin shows they were
  // dropped.
  tessellate_live_stroke(live.stroke);
  live.begin(50, 50, 0.5f, 5.0);
  EXPECT_EQ(live.stroke.live_points.size(), 1u);
  EXPECT_EQ(live.stroke.raw_samples.size(), 1u);
  EXPECT_EQ(live.stroke.live_vertex_count, 0u);
  EXPECT_EQ(live.stroke.live_points[0], (PressurePoint{50, 50, 0.5f}));  // the filter started afresh
  EXPECT_EQ(live.stroke.live_colour, (Rgba{1, 0, 0, 1}));
}

TEST(LiveStroke, TessellationThinsTheFilteredSamplesAndUsesTheLineStyle) {
  for (const LineStyle style : {LineStyle::Solid, LineStyle::Dashed}) {
    Live live;
    live.stroke.live_colour = {0.2f, 0.4f, 0.6f, 0.5f};
    live.stroke.live_line_style = style;
    live.begin(100, 100, 0.5f, 0.0);
    // Steps of at least 2 units clear the 0.3 limit, and the gentle wave leaves points that
    // thinning can drop.
    for (int i = 1; i < 200; ++i) live.extend(100 + 2.0f * i, 100 + 40 * std::sin(0.05f * i), 0.5f, 0.005 * i);
    tessellate_live_stroke(live.stroke);

    const std::vector<StrokePoint> thin = simplify_stroke_points(live.stroke.filtered_samples);
    EXPECT_LT(thin.size(), live.stroke.filtered_samples.size());
    // Corners are indices into the thinned points, so they have to be found after thinning. The
    // test sets no width; the 5 has to match the one tessellation uses.
    const OutlineStrip want = styled_outline(thin, find_corners(thin), live.stroke.spline_style, 5.0f, style);
    ASSERT_EQ(live.stroke.live_vertices.size(), want.size());
    EXPECT_EQ(live.stroke.live_vertex_count, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(live.stroke.live_vertices[i], (Vertex{{want[i].x, want[i].y}, {0.2f, 0.4f, 0.6f, 0.5f}}));
    }
  }
  Live empty;
  tessellate_live_stroke(empty.stroke);
  EXPECT_EQ(empty.stroke.live_vertex_count, 0u);
}

TEST(LiveBuffer, GrowsToTwiceTheNeedWhenTheStrokeNoLongerFits) {
  // A need that fits leaves the capacity alone, even at exactly 4096 of 4096, and a large buffer
  // does not shrink. Otherwise the result is twice the need but at least 4096: 4097 gives 8194,
  // while 101 gives 202 and is raised to 4096.
  struct Case {
    uint64_t capacity, n, want;
  } cases[] = {
      {4096, 0, 4096},     {4096, 2100, 4096},  {4096, 4096, 4096}, {4096, 4097, 8194},
      {2048, 2100, 4200},  {100, 101, 4096},    {8194, 5000, 8194},
  };
  for (const Case& c : cases) EXPECT_EQ(live_buffer_capacity(c.capacity, c.n), c.want) << c.capacity << " " << c.n;
}

}  // namespace
}  // namespace tavrin
