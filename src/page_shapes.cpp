/*
 * Picks a German label by the shape's kind, and by a detail of the shape where one kind has
 * several names, then passes that label to tr for display.
 */
#include "page_shapes.h"

#include <cmath>

#include "i18n.h"

namespace tavrin {

std::string_view shape_label_german(const RecognizedShape& figure) {
  switch (figure.kind()) {
    case ShapeKind::Line: return "Gerade";
    case ShapeKind::Circle: return "Kreis";
    case ShapeKind::Ellipse: return "Ellipse";
    case ShapeKind::Arrow: return figure.as<ArrowShape>().double_head ? "Doppelpfeil" : "Pfeil";
    case ShapeKind::Rectangle: return "Rechteck";
    case ShapeKind::CoordinateSystem:
      return figure.as<CoordinateSystemShape>().negative_ends ? "Achsenkreuz" : "Koordinatensystem";
    case ShapeKind::Triangle: return "Dreieck";
    case ShapeKind::Rhombus: return "Raute (Rhombus)";
    case ShapeKind::Polygon:
      // Only 5, 6 and 8 corners have names of their own; 7, for example, gives the general word.
      switch (figure.as<PolygonShape>().vertices.size()) {
        case 5: return "Fünfeck (Pentagon)";
        case 6: return "Sechseck (Hexagon)";
        case 8: return "Achteck (Oktagon)";
        default: return "Polygon";
      }
    case ShapeKind::Octahedron: return "Oktaeder (3D-Kantenmodell)";
  }
  // Reached only by a kind value that no case covers.
  return "Polygon";
}

std::string_view shape_label(const RecognizedShape& figure) { return tr(shape_label_german(figure)); }

}  // namespace tavrin
