// The geometry vocabulary every layer above speaks: points in page units, colours, the drawing
// styles of a stroke's line and fill, and the exact figures a recognised shape stands for. Plain
// values; their JSON forms are the format layer's (format/page_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrin {

// A point or vector in page units (tenths of a millimetre). JSON form: [x, y].
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};


enum class LineStyle : uint8_t { Solid = 0, Dashed = 1, Dotted = 2 };
enum class FillStyle : uint8_t { None = 0, Solid = 1, Hatched = 2, CrossHatched = 3 };

// The variants of a recognised shape, in declaration order (the order error messages list them).
struct LineShape {
  Vec2 start, end;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};
struct CircleShape {
  Vec2 center;
  float radius = 0.0f;
  friend bool operator==(const CircleShape&, const CircleShape&) = default;
};
struct EllipseShape {
  Vec2 center;
  float radius_x = 0.0f, radius_y = 0.0f, rotation = 0.0f;
  friend bool operator==(const EllipseShape&, const EllipseShape&) = default;
};
struct ArrowShape {
  Vec2 start, end;
  bool double_head = false;  // JSON key "double"
  friend bool operator==(const ArrowShape&, const ArrowShape&) = default;
};
struct RectangleShape {
  std::array<Vec2, 4> corners{};
  friend bool operator==(const RectangleShape&, const RectangleShape&) = default;
};
struct CoordinateSystemShape {
  Vec2 origin, x_axis_end, y_axis_end;
  bool with_arrows = false;
  std::optional<std::array<Vec2, 2>> negative_ends;  // far ends of the x and then the y axis
  friend bool operator==(const CoordinateSystemShape&, const CoordinateSystemShape&) = default;
};
struct TriangleShape {
  std::array<Vec2, 3> corners{};
  friend bool operator==(const TriangleShape&, const TriangleShape&) = default;
};
struct RhombusShape {
  std::array<Vec2, 4> corners{};
  friend bool operator==(const RhombusShape&, const RhombusShape&) = default;
};
struct PolygonShape {
  std::vector<Vec2> vertices;
  friend bool operator==(const PolygonShape&, const PolygonShape&) = default;
};
struct OctahedronShape {
  Vec2 center;
  float radius_x = 0.0f, radius_y = 0.0f, depth = 0.0f;
  friend bool operator==(const OctahedronShape&, const OctahedronShape&) = default;
};

enum class ShapeKind : uint8_t {
  Line = 0, Circle, Ellipse, Arrow, Rectangle, CoordinateSystem, Triangle, Rhombus, Polygon, Octahedron
};

// The exact figure a shape stroke stands for. Equality is field by field with IEEE float
// equality, so a NaN field makes a shape unequal even to its copy.
struct RecognizedShape {
  using Variant = std::variant<LineShape, CircleShape, EllipseShape, ArrowShape, RectangleShape,
                               CoordinateSystemShape, TriangleShape, RhombusShape, PolygonShape,
                               OctahedronShape>;
  Variant v;

  RecognizedShape() = default;
  template <typename S>
  RecognizedShape(S s) : v(std::move(s)) {}

  ShapeKind kind() const { return static_cast<ShapeKind>(v.index()); }
  template <typename S> bool is() const { return std::holds_alternative<S>(v); }
  template <typename S> const S& as() const { return std::get<S>(v); }
  template <typename S> S& as() { return std::get<S>(v); }
  template <typename S> const S* get_if() const { return std::get_if<S>(&v); }
  template <typename S> S* get_if() { return std::get_if<S>(&v); }

  // Moves every position of the shape by (dx, dy); lengths, angles and flags stay.
  // Defined with the shape geometry (geometry/shape_geometry.cpp).
  void translate(float dx, float dy);
  // Turns the shape's positions about `pivot` by `angle` radians (+x toward +y). An ellipse's
  // rotation grows by the angle; circles and octahedra only move their centre.
  void rotate(Vec2 pivot, float angle);

  friend bool operator==(const RecognizedShape&, const RecognizedShape&) = default;
};

// Colour, red, green, blue, opacity, each 0 to 1.
using Rgba = std::array<float, 4>;

}  // namespace tavrin
