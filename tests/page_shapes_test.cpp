/*
 * Checks the label of each recognised shape in both interface languages, going through a table of
 * shapes with their German and English texts. The language is a setting outside the label call, so
 * it is switched before each comparison.
 */
#include "page_shapes.h"

#include <gtest/gtest.h>

#include "i18n.h"

namespace tavrin {
namespace {

// The flag on an arrow and the extra fields of a coordinate system change the label, and polygons
// are named by their corner count, with 7 falling back to the plain word.
TEST(ShapeLabel, Table) {
  struct Case {
    RecognizedShape shape;
    const char* german;
    const char* english;
  };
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
  // Leaves the interface in German, so that later tests in the process don't inherit English.
  set_ui_is_english(false);
}

}  // namespace
}  // namespace tavrin
