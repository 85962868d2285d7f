/*
 * Checks the text shown for recognized figures and the joining of two crossing lines into one
 * coordinate system. The label test walks a table once per language, switching a setting that
 * outlives the test. The merge tests build a document whose newest stroke is the candidate, pass
 * it with a freshly drawn line, and expect either the candidate's id with the joined figure or
 * nothing. Small helpers build those documents and strokes, so each test only states the geometry.
 */
#include "editing/page_shapes.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

TEST(ShapeLabel, Table) {
  struct Case {
    RecognizedShape shape;
    const char* german;
    const char* english;
  };
  // Rows of the same type differ in the one thing that picks the label. An arrow's flag turns
  // "Arrow" into "Double arrow", and a polygon goes by its corner count: 5, 6 and 8 have names of
  // their own, while 7 falls back to "Polygon".
  const Case cases[] = {
      {LineShape{}, "Gerade", "Line"},
      {CircleShape{}, "Kreis", "Circle"},
      {EllipseShape{}, "Ellipse", "Ellipse"},
      {ArrowShape{{}, {}, false}, "Pfeil", "Arrow"},
      {ArrowShape{{}, {}, true}, "Doppelpfeil", "Double arrow"},
      {RectangleShape{}, "Rechteck", "Rectangle"},
      {CoordinateSystemShape{}, "Koordinatensystem", "Coordinate system"},
      {CoordinateSystemShape{{}, {}, {}, true, std::array<Vec2, 2>{}}, "Achsenkreuz", "Axis cross"},
      {TriangleShape{}, "Dreieck", "Triangle"},
      {RhombusShape{}, "Raute (Rhombus)", "Rhombus"},
      {PolygonShape{std::vector<Vec2>(5)}, "Fünfeck (Pentagon)", "Pentagon"},
      {PolygonShape{std::vector<Vec2>(6)}, "Sechseck (Hexagon)", "Hexagon"},
      {PolygonShape{std::vector<Vec2>(7)}, "Polygon", "Polygon"},
      {PolygonShape{std::vector<Vec2>(8)}, "Achteck (Oktagon)", "Octagon"},
      {OctahedronShape{}, "Oktaeder (3D-Kantenmodell)", "Octahedron (3D wireframe)"},
  };
  for (const Case& c : cases) {
    set_ui_is_english(false);
    EXPECT_EQ(shape_label(c.shape), c.german);
    set_ui_is_english(true);
    EXPECT_EQ(shape_label(c.shape), c.english);
  }
  // The language is global state, so it goes back to German here for whatever runs next in the
  // same process.
  set_ui_is_english(false);
}

// Puts a filler stroke with id 1 below the given one, so a merge has to pick the newest stroke and
// not merely the only one.
Document doc_with_last(Stroke last) {
  Document doc = Document::create();
  doc.current_page().strokes.push_back(test::ink(1, {{0, 0}}));
  doc.current_page().strokes.push_back(std::move(last));
  return doc;
}

// Sets the shape and the tool by hand, so the merge finds a finished line and needs no
// recognition.
Stroke line_stroke(uint64_t id, Vec2 a, Vec2 b) {
  Stroke s = test::ink(id, {a, b});
  s.shape = LineShape{a, b};
  s.tool = StrokeTool::Shape;
  return s;
}

// Both lines are slightly tilted and come out straightened. The origin takes its y from the middle
// of the horizontal, (500 + 504) / 2 = 502, and its x from the middle of the vertical, (52 + 48) /
// 2 = 50. The arms keep the drawn extent: x from 0 to 100, y from 450 to 550.
TEST(MergeCrossingLines, VerticalThroughTheMiddleOfAHorizontal) {
  const Document doc = doc_with_last(line_stroke(9, {0, 500}, {100, 504}));
  const auto merged = merge_crossing_lines(doc, LineShape{{52, 450}, {48, 550}});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->first, 9u);
  const auto& cs = merged->second.as<CoordinateSystemShape>();
  EXPECT_EQ(cs.origin, (Vec2{50, 502}));
  EXPECT_EQ(cs.x_axis_end, (Vec2{100, 502}));
  // Page y grows downwards, so the positive y axis ends at the smaller y, 450, and the negative
  // one at 550.
  EXPECT_EQ(cs.y_axis_end, (Vec2{50, 450}));
  EXPECT_TRUE(cs.with_arrows);
  ASSERT_TRUE(cs.negative_ends.has_value());
  EXPECT_EQ((*cs.negative_ends)[0], (Vec2{0, 502}));
  EXPECT_EQ((*cs.negative_ends)[1], (Vec2{50, 550}));
  // Drawn the other way round: the new line is the horizontal one.
  const Document doc2 = doc_with_last(line_stroke(9, {50, 450}, {50, 550}));
  EXPECT_TRUE(merge_crossing_lines(doc2, LineShape{{0, 500}, {100, 500}}).has_value());
}

TEST(MergeCrossingLines, PlainInkIsRecognisedAsALineOnTheSpot) {
  std::vector<Vec2> pts;
  // Gives 21 points from x = 0 to 200 that jitter half a unit around y = 500. The new line at x =
  // 100 then crosses exactly in the middle.
  for (int i = 0; i <= 20; ++i) pts.push_back(Vec2{static_cast<float>(i * 10), 500.0f + (i % 2 == 0 ? 0.5f : -0.5f)});
  const Stroke ink = test::ink(9, pts);
  ASSERT_FALSE(ink.shape.has_value());
  const auto merged = merge_crossing_lines(doc_with_last(ink), LineShape{{100, 400}, {100, 600}});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->first, 9u);
  EXPECT_TRUE(merged->second.is<CoordinateSystemShape>());
}

TEST(MergeCrossingLines, None) {
  // These three strokes still carry a LineShape that would cross properly, so the refusal has to
  // come from the tool, the text or the image.
  Stroke highlighter = line_stroke(9, {0, 500}, {100, 500});
  highlighter.tool = StrokeTool::Highlighter;
  Stroke box = line_stroke(9, {0, 500}, {100, 500});
  box.text = TextBox{};
  Stroke picture = line_stroke(9, {0, 500}, {100, 500});
  picture.image = "p.png";
  struct Case {
    const char* name;
    Stroke previous;
    RecognizedShape next;
  };
  // Each row spoils one condition of a pair that would otherwise merge. In the second, 57.7 is 100
  // × tan 30°, which tilts the line by 30 degrees. In the third, the line is crossed near its
  // middle, at 12 of 25, so only its length is at fault.
  const Case cases[] = {
      {"crossed 15 % from the end", line_stroke(9, {0, 500}, {100, 500}), LineShape{{15, 450}, {15, 550}}},
      {"30 degrees off its axis", line_stroke(9, {0, 500}, {100, 557.7f}), LineShape{{50, 450}, {50, 550}}},
      {"horizontal span below 30", line_stroke(9, {0, 500}, {25, 500}), LineShape{{12, 450}, {12, 550}}},
      {"two horizontals", line_stroke(9, {0, 500}, {100, 500}), LineShape{{0, 510}, {100, 510}}},
      {"new figure not a line", line_stroke(9, {0, 500}, {100, 500}), CircleShape{{50, 500}, 40}},
      {"previous figure not a line", [] { Stroke s = test::ink(9, {{0, 0}}); s.shape = CircleShape{{50, 500}, 40}; return s; }(),
       LineShape{{50, 450}, {50, 550}}},
      {"highlighter", highlighter, LineShape{{50, 450}, {50, 550}}},
      {"text box", box, LineShape{{50, 450}, {50, 550}}},
      {"picture", picture, LineShape{{50, 450}, {50, 550}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(merge_crossing_lines(doc_with_last(c.previous), c.next).has_value()) << c.name;
  }
  // The first stroke of a page has nothing to cross.
  EXPECT_FALSE(merge_crossing_lines(Document::create(), LineShape{{50, 450}, {50, 550}}).has_value());
}

}  // namespace
}  // namespace tavrin
