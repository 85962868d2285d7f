// The one description of every page record for the readers (json/record.h): field names in
// declaration order, which fields are required, and how each field is read. The text, byte
// and value readers of page_records.h are all built from these, and readers of records that
// hold page records (the manifest's page entries, stamps, settings) use them too.
#pragma once

#include <string_view>

#include "json/record.h"
#include "model/page_records.h"

namespace tavrin {

// Variant names in declaration order, as they are written and read.
inline constexpr std::string_view kBackgroundNames[] = {"Blank", "Grid5mm", "Lined", "DotGrid"};
// The writer looks names up by enum value, so each array must keep the order and length of its
// enum. A name inserted in the middle would change what is written for the values after it.
inline constexpr std::string_view kStrokeToolNames[] = {"pen", "highlighter", "shape"};
inline constexpr std::string_view kLineStyleNames[] = {"Solid", "Dashed", "Dotted"};
inline constexpr std::string_view kFillStyleNames[] = {"None", "Solid", "Hatched", "CrossHatched"};
inline constexpr std::string_view kFontFamilyNames[] = {"Sans", "Mono"};
// Used from both sides by position: the writer takes the index of the variant's alternative,
// read_shape casts the index to ShapeKind. The array, the enum and the variant must therefore
// agree; "Arrow" is at 3 in all of them.
inline constexpr std::string_view kShapeNames[] = {"Line",      "Circle",           "Ellipse",  "Arrow",
                                                   "Rectangle", "CoordinateSystem", "Triangle", "Rhombus",
                                                   "Polygon",   "Octahedron"};

}  // namespace tavrin

namespace tavrin::json {

// ---- values that are not records ----

template <class Src>
bool read_background(Src& src, Background& out) {
  return read_enum(src, kBackgroundNames, out);
}

// A point: [x, y], never an object.
template <class Src>
bool read_vec2(Src& src, Vec2& out) {
  // The lambda runs once per element and gets no index, so i counts the calls: the first number
  // goes to x, the second to y.
  int i = 0;
  return src.read_fixed(2, "struct Vec2", [&out, &i](Src& s) { return s.read_f32(i++ == 0 ? out.x : out.y); });
}

// N comes from the target array, while the length in `expecting` is plain text; a change to the
// array size needs the text changed by hand.
template <class Src, size_t N>
bool read_points(Src& src, std::array<Vec2, N>& out, std::string_view expecting) {
  size_t i = 0;
  return src.read_fixed(N, expecting, [&out, &i](Src& s) { return read_vec2(s, out[i++]); });
}

// ---- the fields of the shape variants ----

template <>
struct Record<LineShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Line";
  // A field's place in kFields is the number read_field gets, here 0 for "start" and 1 for "end".
  // Adding or moving an entry means renumbering the cases, in this and every other Record. The
  // order also matters for shapes given as an array of fields, which carries no names.
  static constexpr Field kFields[] = {{"start", Need::Required}, {"end", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, LineShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.start);
      case 1: return read_vec2(src, out.end);
    }
    // Reached when kFields has an entry without a case; failing here keeps such a slip from
    // passing as a field that was read.
    return false;
  }
};

template <>
struct Record<CircleShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Circle";
  static constexpr Field kFields[] = {{"center", Need::Required}, {"radius", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, CircleShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.center);
      case 1: return src.read_f32(out.radius);
    }
    return false;
  }
};

template <>
struct Record<EllipseShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Ellipse";
  // All four are required, which fits the writer: it puts out every member of an ellipse, a
  // rotation of 0 included.
  static constexpr Field kFields[] = {{"center", Need::Required},
                                      {"radius_x", Need::Required},
                                      {"radius_y", Need::Required},
                                      {"rotation", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, EllipseShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.center);
      case 1: return src.read_f32(out.radius_x);
      case 2: return src.read_f32(out.radius_y);
      case 3: return src.read_f32(out.rotation);
    }
    return false;
  }
};

template <>
struct Record<ArrowShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Arrow";
  // The JSON name is "double", a C++ keyword, so the member it fills has to be called double_head.
  static constexpr Field kFields[] = {{"start", Need::Required}, {"end", Need::Required}, {"double", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, ArrowShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.start);
      case 1: return read_vec2(src, out.end);
      case 2: return src.read_bool(out.double_head);
    }
    return false;
  }
};

template <>
struct Record<RectangleShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Rectangle";
  static constexpr Field kFields[] = {{"corners", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, RectangleShape& out) {
    // With a single field a test replaces the switch; for any other number && stops before the
    // source is touched.
    return field == 0 && read_points(src, out.corners, "an array of length 4");
  }
};

template <>
struct Record<CoordinateSystemShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::CoordinateSystem";
  static constexpr Field kFields[] = {{"origin", Need::Required},
                                      {"x_axis_end", Need::Required},
                                      {"y_axis_end", Need::Required},
                                      {"with_arrows", Need::Required},
                                      {"negative_ends", Need::Optional}};
  template <class Src>
  static bool read_field(Src& src, int field, CoordinateSystemShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.origin);
      case 1: return read_vec2(src, out.x_axis_end);
      case 2: return read_vec2(src, out.y_axis_end);
      case 3: return src.read_bool(out.with_arrows);
      case 4:
        // The two ends come as a pair or not at all: the optional holds the whole array, so a
        // single point does not fit the fixed length of 2.
        return read_optional(src, out.negative_ends, [](Src& s, std::array<Vec2, 2>& ends) {
          return read_points(s, ends, "an array of length 2");
        });
    }
    return false;
  }
};

template <>
struct Record<TriangleShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Triangle";
  static constexpr Field kFields[] = {{"corners", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, TriangleShape& out) {
    return field == 0 && read_points(src, out.corners, "an array of length 3");
  }
};

// The body has the same form as a rectangle's, one "corners" array of four points. The variant
// name around it is what tells the two apart, so they stay separate types.
template <>
struct Record<RhombusShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Rhombus";
  static constexpr Field kFields[] = {{"corners", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, RhombusShape& out) {
    return field == 0 && read_points(src, out.corners, "an array of length 4");
  }
};

template <>
struct Record<PolygonShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Polygon";
  static constexpr Field kFields[] = {{"vertices", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, PolygonShape& out) {
    if (field != 0) return false;
    // The list is filled by appending, so points already in the target would otherwise stay in
    // front of the new ones.
    out.vertices.clear();
    // emplace_back returns the new element and the point is read straight into it, before the next
    // append can move the storage. No least number of points is asked for here, so an empty list
    // gives a polygon without vertices.
    return src.read_list([&out](Src& s) { return read_vec2(s, out.vertices.emplace_back()); });
  }
};

template <>
struct Record<OctahedronShape> {
  static constexpr std::string_view kExpecting = "struct variant RecognizedShape::Octahedron";
  // The first three names are those of an ellipse, but field 3 is "depth" here and "rotation"
  // there, so the two descriptions cannot be swapped.
  static constexpr Field kFields[] = {{"center", Need::Required},
                                      {"radius_x", Need::Required},
                                      {"radius_y", Need::Required},
                                      {"depth", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, OctahedronShape& out) {
    switch (field) {
      case 0: return read_vec2(src, out.center);
      case 1: return src.read_f32(out.radius_x);
      case 2: return src.read_f32(out.radius_y);
      case 3: return src.read_f32(out.depth);
    }
    return false;
  }
};

// Reads into a local V and moves it into `out` after success, so a variant that fails halfway,
// such as a polygon with a bad third point, leaves `out` as it was. V stands first in the template
// list because callers name it and let Src be deduced.
template <class V, class Src>
bool read_shape_variant(Src& src, RecognizedShape& out) {
  V fields;
  if (!src.read_variant_record(fields)) return false;
  out = RecognizedShape(std::move(fields));
  return true;
}

// A shape: {"Variant": {fields}} (text and bytes also take the fields as an array).
template <class Src>
bool read_shape(Src& src, RecognizedShape& out) {
  return src.read_struct_enum(kShapeNames, [&out](Src& s, uint8_t index) {
    // The index is the position of the name in kShapeNames. There is no default case, so compilers
    // that warn about unhandled enumerators can point out a new ShapeKind that is not read yet.
    switch (static_cast<ShapeKind>(index)) {
      case ShapeKind::Line: return read_shape_variant<LineShape>(s, out);
      case ShapeKind::Circle: return read_shape_variant<CircleShape>(s, out);
      case ShapeKind::Ellipse: return read_shape_variant<EllipseShape>(s, out);
      case ShapeKind::Arrow: return read_shape_variant<ArrowShape>(s, out);
      case ShapeKind::Rectangle: return read_shape_variant<RectangleShape>(s, out);
      case ShapeKind::CoordinateSystem: return read_shape_variant<CoordinateSystemShape>(s, out);
      case ShapeKind::Triangle: return read_shape_variant<TriangleShape>(s, out);
      case ShapeKind::Rhombus: return read_shape_variant<RhombusShape>(s, out);
      case ShapeKind::Polygon: return read_shape_variant<PolygonShape>(s, out);
      case ShapeKind::Octahedron: return read_shape_variant<OctahedronShape>(s, out);
    }
    // For an index outside the enumerators; the lambda must return on that path too.
    return false;
  });
}

// ---- page records ----

template <>
struct Record<SampleData> {
  static constexpr std::string_view kExpecting = "struct SampleData";
  static constexpr Field kFields[] = {
      {"x", Need::Required}, {"y", Need::Required}, {"p", Need::Required}, {"t", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, SampleData& out) {
    switch (field) {
      case 0: return src.read_f32(out.x);
      case 1: return src.read_f32(out.y);
      case 2: return src.read_f32(out.p);
      // The one double of a sample. The writer puts it out as a double too, and reading it as a
      // float would round it, so a loaded and saved page would differ.
      case 3: return src.read_f64(out.t);
    }
    return false;
  }
};

template <>
struct Record<TextBox> {
  static constexpr std::string_view kExpecting = "struct TextBox";
  static constexpr Field kFields[] = {{"content", Need::Required},
                                      {"size", Need::Required},
                                      {"font", Need::Default},
                                      {"wrap_width", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, TextBox& out) {
    switch (field) {
      case 0: return src.read_string(out.content);
      case 1: return src.read_f32(out.size);
      case 2: return read_enum(src, kFontFamilyNames, out.font);
      case 3: return src.read_f32(out.wrap_width);
    }
    return false;
  }
};

template <>
struct Record<StrokeData> {
  static constexpr std::string_view kExpecting = "struct StrokeData";
  // What the writer may leave out must not be Required here. It omits shape, fill_color, image and
  // text when empty, line_style when Solid, fill_style when None and typeset when false. The
  // defaults in StrokeData have to be those same values, or a stroke would change by being saved
  // and loaded. Tool, width and finalized may be missing too, though the writer always puts them
  // out.
  static constexpr Field kFields[] = {
      {"id", Need::Required},         {"color", Need::Required},      {"samples", Need::Required},
      {"shape", Need::Optional},      {"tool", Need::Default},        {"width", Need::Default},
      {"finalized", Need::Default},   {"line_style", Need::Default},  {"fill_color", Need::Optional},
      {"fill_style", Need::Default},  {"image", Need::Optional},      {"text", Need::Optional},
      {"typeset", Need::Default},
  };
  template <class Src>
  static bool read_field(Src& src, int field, StrokeData& out) {
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return read_f32_array(src, out.color, "an array of length 4");
      // The elements are read through Record<SampleData>, so one sample without its "t" fails the
      // whole stroke.
      case 2: return read_record_list(src, out.samples);
      case 3: return read_optional(src, out.shape, [](Src& s, RecognizedShape& v) { return read_shape(s, v); });
      case 4: return read_enum(src, kStrokeToolNames, out.tool);
      case 5: return src.read_f32(out.width);
      case 6: return src.read_bool(out.finalized);
      case 7: return read_enum(src, kLineStyleNames, out.line_style);
      // Has the same form as "color", four floats, but is optional: a missing fill is an empty
      // optional, not a color with zeros.
      case 8:
        return read_optional(src, out.fill_color,
                             [](Src& s, Rgba& v) { return read_f32_array(s, v, "an array of length 4"); });
      case 9: return read_enum(src, kFillStyleNames, out.fill_style);
      case 10: return read_optional(src, out.image, [](Src& s, std::string& v) { return s.read_string(v); });
      case 11: return read_optional(src, out.text, [](Src& s, TextBox& v) { return s.read_record(v); });
      case 12: return src.read_bool(out.typeset);
    }
    return false;
  }
};

template <>
struct Record<PdfBackground> {
  static constexpr std::string_view kExpecting = "struct PdfBackground";
  // Required applies inside the object: a page may have no PDF background at all, but one that is
  // there needs all four members.
  static constexpr Field kFields[] = {{"asset", Need::Required},
                                      {"page", Need::Required},
                                      {"width_pt", Need::Required},
                                      {"height_pt", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, PdfBackground& out) {
    switch (field) {
      case 0: return src.read_string(out.asset);
      case 1: return src.read_u32(out.page);
      case 2: return src.read_f32(out.width_pt);
      case 3: return src.read_f32(out.height_pt);
    }
    return false;
  }
};

template <>
struct Record<Comment> {
  static constexpr std::string_view kExpecting = "struct Comment";
  // "done" is written when true and left out otherwise, so a comment without it has to read as not
  // done.
  static constexpr Field kFields[] = {
      {"id", Need::Required}, {"author", Need::Required}, {"created", Need::Required}, {"x", Need::Required},
      {"y", Need::Required},  {"text", Need::Required},   {"done", Need::Default},
  };
  template <class Src>
  static bool read_field(Src& src, int field, Comment& out) {
    switch (field) {
      case 0: return src.read_u64(out.id);
      case 1: return src.read_string(out.author);
      case 2: return src.read_u64(out.created);
      case 3: return src.read_f32(out.x);
      case 4: return src.read_f32(out.y);
      case 5: return src.read_string(out.text);
      case 6: return src.read_bool(out.done);
    }
    return false;
  }
};

template <>
struct Record<PageData> {
  static constexpr std::string_view kExpecting = "struct PageData";
  // "strokes" is required even when there are none, while the writer leaves out an empty
  // "comments": an empty page has "strokes":[] and no "comments". The same goes for "bookmarked"
  // when false and "outline_level" when 0, so the defaults in PageData must match.
  static constexpr Field kFields[] = {
      {"format_version", Need::Default}, {"id", Need::Required},         {"background", Need::Required},
      {"pdf_background", Need::Optional}, {"title", Need::Optional},     {"bookmarked", Need::Default},
      {"outline_level", Need::Default},  {"size", Need::Optional},       {"strokes", Need::Required},
      {"comments", Need::Default},
  };
  template <class Src>
  static bool read_field(Src& src, int field, PageData& out) {
    switch (field) {
      // Stored as it stands; this description does not compare it with a supported version.
      case 0: return src.read_u32(out.format_version);
      case 1: return src.read_u64(out.id);
      case 2: return read_background(src, out.background);
      case 3: return read_optional(src, out.pdf_background, [](Src& s, PdfBackground& v) { return s.read_record(v); });
      case 4: return read_optional(src, out.title, [](Src& s, std::string& v) { return s.read_string(v); });
      case 5: return src.read_bool(out.bookmarked);
      // Held in eight bits, so the target has room for 0 to 255.
      case 6: return src.read_u8(out.outline_level);
      // The two floats are read in the order the writer puts them out, and both must be there for
      // the page to have a size of its own.
      case 7:
        return read_optional(src, out.size,
                             [](Src& s, PageSize& v) { return read_f32_array(s, v, "an array of length 2"); });
      case 8: return read_record_list(src, out.strokes);
      case 9: return read_record_list(src, out.comments);
    }
    return false;
  }
};

}  // namespace tavrin::json
