// The stored records of a page file (page_{id}.json): plain values, copied whole for snapshots.
// The writers, the enum readers and the page file loader are page_file.h; each record here
// declares its three readers, which accept the same documents and give the same records:
//   from_json_str   JSON text (already known to be valid UTF-8), errors with line and column
//   from_json_slice JSON bytes (invalid UTF-8 in a string refused), errors with line and column
//   from_json_value a parsed JsonValue, errors without position
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/error.h"

namespace tavrin {

struct JsonValue;

// A point or vector in page units (tenths of a millimetre). JSON form: [x, y].
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;

  static Result<Vec2, JsonError> from_json_str(std::string_view text);
  static Result<Vec2, JsonError> from_json_slice(std::string_view bytes);
  static Result<Vec2, JsonError> from_json_value(const JsonValue& value);
};

// Paper pattern of a page. The numbering is the declaration order: Blank, Grid5mm, Lined, DotGrid.
enum class Background : uint8_t { Blank = 0, Grid5mm = 1, Lined = 2, DotGrid = 3 };

enum class StrokeTool : uint8_t { Pen = 0, Highlighter = 1, Shape = 2 };
enum class LineStyle : uint8_t { Solid = 0, Dashed = 1, Dotted = 2 };
enum class FillStyle : uint8_t { None = 0, Solid = 1, Hatched = 2, CrossHatched = 3 };
enum class FontFamily : uint8_t { Sans = 0, Mono = 1 };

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

  static Result<RecognizedShape, JsonError> from_json_str(std::string_view text);
  static Result<RecognizedShape, JsonError> from_json_slice(std::string_view bytes);
  static Result<RecognizedShape, JsonError> from_json_value(const JsonValue& value);
};

// Colour, red, green, blue, opacity, each 0 to 1.
using Rgba = std::array<float, 4>;

struct SampleData {
  float x = 0.0f;
  float y = 0.0f;
  float p = 0.0f;   // pressure 0..1
  double t = 0.0;   // seconds
  friend bool operator==(const SampleData&, const SampleData&) = default;

  static Result<SampleData, JsonError> from_json_str(std::string_view text);
  static Result<SampleData, JsonError> from_json_slice(std::string_view bytes);
  static Result<SampleData, JsonError> from_json_value(const JsonValue& value);
};

struct TextBox {
  std::string content;
  float size = 0.0f;
  FontFamily font = FontFamily::Sans;
  float wrap_width = 0.0f;
  friend bool operator==(const TextBox&, const TextBox&) = default;

  // The `text` field of a stroke: null gives no text box.
  static Result<std::optional<TextBox>, JsonError> from_json_str(std::string_view text);
  static Result<std::optional<TextBox>, JsonError> from_json_slice(std::string_view bytes);
  static Result<std::optional<TextBox>, JsonError> from_json_value(const JsonValue& value);
};

struct StrokeData {
  uint64_t id = 0;
  Rgba color{};
  std::vector<SampleData> samples;
  std::optional<RecognizedShape> shape;
  StrokeTool tool = StrokeTool::Pen;
  float width = 5.0f;
  bool finalized = true;
  LineStyle line_style = LineStyle::Solid;
  std::optional<Rgba> fill_color;
  FillStyle fill_style = FillStyle::None;
  std::optional<std::string> image;
  std::optional<TextBox> text;
  bool typeset = false;
  friend bool operator==(const StrokeData&, const StrokeData&) = default;

  // A list of stroke records (the `strokes` of a page or of a stamp).
  static Result<std::vector<StrokeData>, JsonError> from_json_str(std::string_view text);
  static Result<std::vector<StrokeData>, JsonError> from_json_slice(std::string_view bytes);
  static Result<std::vector<StrokeData>, JsonError> from_json_value(const JsonValue& value);
};

struct PdfBackground {
  std::string asset;  // 64 hex digits of the PDF's SHA-256 and ".pdf"
  uint32_t page = 0;  // counted from 0
  float width_pt = 0.0f;
  float height_pt = 0.0f;
  friend bool operator==(const PdfBackground&, const PdfBackground&) = default;

  static Result<PdfBackground, JsonError> from_json_str(std::string_view text);
  static Result<PdfBackground, JsonError> from_json_slice(std::string_view bytes);
  static Result<PdfBackground, JsonError> from_json_value(const JsonValue& value);
};

struct Comment {
  uint64_t id = 0;
  std::string author;
  uint64_t created = 0;  // seconds since the Unix epoch
  float x = 0.0f;
  float y = 0.0f;
  std::string text;
  bool done = false;
  friend bool operator==(const Comment&, const Comment&) = default;

  static Result<Comment, JsonError> from_json_str(std::string_view text);
  static Result<Comment, JsonError> from_json_slice(std::string_view bytes);
  static Result<Comment, JsonError> from_json_value(const JsonValue& value);
};

// Page size in page units, width then height.
using PageSize = std::array<float, 2>;

struct PageData {
  uint32_t format_version = 0;
  uint64_t id = 0;
  Background background = Background::Blank;
  std::optional<PdfBackground> pdf_background;
  std::optional<std::string> title;
  bool bookmarked = false;
  uint8_t outline_level = 0;
  std::optional<PageSize> size;
  std::vector<StrokeData> strokes;
  std::vector<Comment> comments;
  friend bool operator==(const PageData&, const PageData&) = default;

  static Result<PageData, JsonError> from_json_str(std::string_view text);
  static Result<PageData, JsonError> from_json_slice(std::string_view bytes);
  static Result<PageData, JsonError> from_json_value(const JsonValue& value);
};

}  // namespace tavrin
