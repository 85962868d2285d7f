// Rnote notebooks (.rnote: gzip-compressed or plain JSON) read into a list of elements in
// creation order, then placed on pages and written as a new notebook: brush strokes and shapes
// as ink with one width per point (closed shapes with their fill), texts as typeset boxes,
// bitmaps as pictures, and a dark paper colour as a picture under each page. A paged document
// is cut into pages of the program's own sizes, an endless one becomes one endless page. The
// readers of Rnote's JSON values work in Rnote pixels and create nothing; only a fully parsed
// file makes a folder. SVG pictures are counted as skipped, with a line saying so.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "geometry/vocabulary.h"
#include "import/imported.h"
#include "json/value.h"
#include "model/page_records.h"
#include "model/text_layout.h"

namespace tavrin {

// A point in Rnote pixels.
struct RnoteXY {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const RnoteXY&, const RnoteXY&) = default;
};

// (x, y) goes to (a x + c y + e, b x + d y + f).
struct RnoteAffine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
  RnoteXY apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

struct RnoteStyle {
  std::string pressure_curve = "linear";
  double stroke_width = 1.0;
  std::optional<Rgba> stroke_color;
  std::optional<Rgba> fill_color;
};

struct RnotePolyline {
  std::vector<RnoteXY> points;
  std::vector<double> widths;  // one per point
  Rgba color{};
  bool highlighter = false;
  std::optional<Rgba> fill;  // a closed shape's fill colour, when its style has a visible one
};
struct RnoteText {
  std::optional<double> max_width;
  std::string text;
  double font_size = 32.0;
  RnoteAffine transform;
  Rgba color{};
  bool mono = false;
};
struct RnoteBitmap {
  std::string pixels;  // straight-alpha RGBA, rows from the top
  std::array<RnoteXY, 4> corners{};
  uint32_t width = 0;
  uint32_t height = 0;
};
struct RnoteVector {
  std::string svg;
  std::array<RnoteXY, 4> corners{};
};
struct RnoteSkipped {};
using RnoteElement = std::variant<RnotePolyline, RnoteText, RnoteBitmap, RnoteVector, RnoteSkipped>;

// ---- the small readers every converter shares ----

// The finite number under `key` of an object (integers as doubles); none otherwise.
std::optional<double> rnote_finite_number(const JsonValue& value, std::string_view key);
// {"x": .., "y": ..} or [x, y], both finite.
std::optional<RnoteXY> parse_rnote_point(const JsonValue& value);
// The readable points of an array, in order; the others are passed over.
std::vector<RnoteXY> collect_rnote_points(const JsonValue& array);
// An object's "r", "g", "b" (0 when missing) and "a" (1 when missing), each clamped to 0..1.
std::optional<Rgba> parse_rnote_color(const JsonValue* value);
// The "affine" array of the value or of its "transform": 6 numbers, or 9 of a 3 x 3 matrix.
std::optional<RnoteAffine> parse_rnote_affine(const JsonValue& value);
std::optional<RnoteStyle> convert_rnote_style(const JsonValue* value);
// The points of one path segment after `from`, ending with `to`: a straight line with no or
// three and more control points, else a Bezier curve, sampled every two pixels (1 to 32).
std::vector<RnoteXY> sample_rnote_segment(std::span<const RnoteXY> controls, RnoteXY from, RnoteXY to);
std::vector<double> apply_pressure_curve(std::span<const double> pressures, double width, std::string_view curve);
// The four corners of a rectangle (its half extents through its transform): upright, they
// run top left, top right, bottom right, bottom left.
std::optional<std::array<RnoteXY, 4>> rnote_rectangle_corners(const JsonValue& value);
// Premultiplied RGBA to straight alpha, in place.
void unpremultiply_rgba(std::span<uint8_t> bytes);

// ---- the converters of one stroke's payload ----

std::optional<RnoteElement> convert_rnote_brushstroke(const JsonValue& payload, bool highlighter_layer);
// Never empty: the shape's outlines, or one RnoteSkipped.
std::vector<RnoteElement> convert_rnote_shape(const JsonValue& payload, bool highlighter_layer);
std::optional<RnoteElement> convert_rnote_textstroke(const JsonValue& payload);
std::optional<RnoteElement> convert_rnote_bitmapimage(const JsonValue& payload);
std::optional<RnoteElement> convert_rnote_vectorimage(const JsonValue& payload);

// ---- the whole document ----

struct RnoteDocument {
  double dpi = 96.0;
  double format_width = 0.0;  // one format page, pixels
  double format_height = 0.0;
  Background background = Background::Blank;
  bool endless = false;
  double x = 0.0, y = 0.0;             // origin of the page grid
  double width = 0.0, height = 0.0;    // extent of the document
  std::vector<RnoteElement> elements;  // in creation order
  // The background colour when it is dark: light ink drawn on it would vanish on white paper,
  // so the import lays a picture of the dark paper under each page's content.
  std::optional<Rgba> dark_paper;
};

// The document of an Rnote file's JSON bytes. Errors (translated): "Keine Rnote-Datei",
// "Rnote-Datei zu alt ({version}): bitte in einem aktuellen Rnote öffnen und neu speichern".
Result<RnoteDocument, std::string> parse_rnote_document(std::string_view json);

// How the document is cut into pages: cols x rows pages of one size (one endless page for an
// endless document), each showing its part of the grid at `scale` page units per pixel.
struct RnotePageGrid {
  uint32_t cols = 1;
  uint32_t rows = 1;
  float width = 2100.0f, height = 2970.0f;
  float offset_x = 0.0f, offset_y = 0.0f;
  float scale = 1.0f;
  RnoteXY origin;  // of the first page
  RnoteXY step;    // from one column, and one row, to the next
};
RnotePageGrid rnote_page_grid(const RnoteDocument& doc);

// The area an element covers in pixels: a line's points widened by half its largest width, a
// picture's corners. None for texts, skipped elements and lines without a finite point.
struct RnoteBox {
  RnoteXY min, max;
};
std::optional<RnoteBox> rnote_element_box(const RnoteElement& element);

// How far the box is to move to lie inside the page of that origin and size: along each side
// it fits, just enough to come in over the edge it crosses; none along a side it does not fit.
RnoteXY rnote_shift_into(const RnoteBox& box, RnoteXY origin, RnoteXY size);
// The page (row by row) that holds a point; outside the grid, the nearest page at its edge.
uint32_t rnote_page_of(const RnotePageGrid& grid, RnoteXY point);

// Places the elements on the pages; pictures go into `assets`.
ConvertedPages convert_rnote_pages(const RnoteDocument& doc, const std::filesystem::path& assets,
                                   const TextLayouter& layouter);

Result<ImportedNotebook, std::string> import_rnote(const std::filesystem::path& root, std::string_view title,
                                                   const std::filesystem::path& path, const TextLayouter& layouter);

}  // namespace tavrin
