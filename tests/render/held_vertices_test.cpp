// The fingerprint that tells a held stroke unchanged, and the counts the canvas vouches for.
#include <gtest/gtest.h>

#include <functional>

#include "render/held_vertices.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

Stroke sample() {
  Stroke s = test::ink(7, {{0, 0}, {10, 5}, {20, 0}});
  s.width = 3.0f;
  return s;
}

// The fingerprint must follow what shapes the vertices and nothing else. It has to survive
// clearing the vertices themselves, because it is compared again after they have been released.
TEST(StrokeVertexFingerprint, ChangesWithWhatTheVerticesAreMadeFrom) {
  const uint64_t base = stroke_vertex_fingerprint(sample());
  struct Case {
    const char* name;
    std::function<void(Stroke&)> change;
    bool changes;
  };
  const Case cases[] = {
      {"nothing", [](Stroke&) {}, false},
      {"the id", [](Stroke& s) { s.id = 8; }, false},
      {"the tool", [](Stroke& s) { s.tool = StrokeTool::Highlighter; }, false},
      {"the vertices", [](Stroke& s) { s.vertices.clear(); }, false},
      {"a point moved", [](Stroke& s) { s.points[1].x += 0.5f; }, true},
      {"a pressure", [](Stroke& s) { s.points[2].p = 0.9f; }, true},
      {"a time", [](Stroke& s) { s.points[0].t = 1.0; }, true},
      {"a point more", [](Stroke& s) { s.points.push_back(s.points.back()); }, true},
      {"the colour", [](Stroke& s) { s.color[2] = 1.0f; }, true},
      {"the width", [](Stroke& s) { s.width = 4.0f; }, true},
      {"not finalized", [](Stroke& s) { s.finalized = false; }, true},
      {"the line style", [](Stroke& s) { s.line_style = LineStyle::Dashed; }, true},
      {"a fill", [](Stroke& s) { s.fill_color = Rgba{1, 0, 0, 1}; }, true},
      {"the fill style", [](Stroke& s) { s.fill_style = FillStyle::Hatched; }, true},
  };
  for (const Case& c : cases) {
    // A fresh stroke for each row keeps one change from carrying over into the next.
    Stroke s = sample();
    c.change(s);
    EXPECT_EQ(stroke_vertex_fingerprint(s) != base, c.changes) << c.name;
  }
}

TEST(HeldVertexCount, OnlyForAReleasedStrokeHeldUnchanged) {
  Stroke s = sample();
  // The stroke is held under its id 7 with the vertex range 10 to 16, which gives the count of 6
  // expected once its own vertices are released.
  HeldStrokes held{1, {{7, HeldStroke{{10, 16}, stroke_vertex_fingerprint(s)}}}};
  EXPECT_EQ(held_vertex_count(held, s), std::nullopt);  // it holds its own

  release_stroke_vertices(s);
  EXPECT_EQ(held_vertex_count(held, s), 6u);

  Stroke other_id = s;
  // The id is not part of the fingerprint, so this stroke still matches there; it is refused
  // because nothing is held under 9.
  other_id.id = 9;
  EXPECT_EQ(held_vertex_count(held, other_id), std::nullopt);

  Stroke moved = s;
  // The id is found, but the moved point changes the fingerprint, so the held vertices no longer
  // describe this stroke.
  moved.points[0].y = 1.0f;
  EXPECT_EQ(held_vertex_count(held, moved), std::nullopt);

  Stroke shaped = s;
  // A recognized shape gets no count, even with the id and points unchanged.
  shaped.shape = RecognizedShape(CircleShape{{0, 0}, 4});
  EXPECT_EQ(held_vertex_count(held, shaped), std::nullopt);
}

// Only a plain ink stroke that still has its vertices qualifies; one already released, one with a
// recognized shape and a picture are turned down.
TEST(MayHoldOnGpuOnly, InkWithVerticesOnly) {
  EXPECT_TRUE(may_hold_on_gpu_only(sample()));
  Stroke released = sample();
  release_stroke_vertices(released);
  EXPECT_FALSE(may_hold_on_gpu_only(released));
  Stroke shaped = sample();
  shaped.shape = RecognizedShape(CircleShape{{0, 0}, 4});
  EXPECT_FALSE(may_hold_on_gpu_only(shaped));
  Stroke picture = stroke_from_points(3, "a.png", {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}});
  EXPECT_FALSE(may_hold_on_gpu_only(picture));
}

}  // namespace
}  // namespace tavrin
