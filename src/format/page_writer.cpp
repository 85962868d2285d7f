// Writing page records: one description of members, order and omissions, for the compact
// page file and the pretty copies alike (the writer decides the layout).

#include <algorithm>
#include <bit>

#include "format/page_file.h"
#include "format/page_record_fields.h"
#include "format/page_write_cache.h"

namespace tavrin {

std::string_view background_name(Background v) { return kBackgroundNames[static_cast<size_t>(v)]; }
std::string_view stroke_tool_name(StrokeTool v) { return kStrokeToolNames[static_cast<size_t>(v)]; }
std::string_view line_style_name(LineStyle v) { return kLineStyleNames[static_cast<size_t>(v)]; }
std::string_view fill_style_name(FillStyle v) { return kFillStyleNames[static_cast<size_t>(v)]; }
std::string_view font_family_name(FontFamily v) { return kFontFamilyNames[static_cast<size_t>(v)]; }

namespace {

template <size_t N>
void write_floats(JsonWriter& w, const std::array<float, N>& values) {
  w.begin_array();
  for (float v : values) w.write_f32(v);
  w.end_array();
}

void write_vec2(JsonWriter& w, const Vec2& p) {
  w.begin_array();
  w.write_f32(p.x);
  w.write_f32(p.y);
  w.end_array();
}

template <size_t N>
void write_points(JsonWriter& w, const std::array<Vec2, N>& points) {
  w.begin_array();
  for (const Vec2& p : points) write_vec2(w, p);
  w.end_array();
}

void write_shape_fields(JsonWriter& w, const LineShape& s) {
  w.key("start");
  write_vec2(w, s.start);
  w.key("end");
  write_vec2(w, s.end);
}

void write_shape_fields(JsonWriter& w, const CircleShape& s) {
  w.key("center");
  write_vec2(w, s.center);
  w.key("radius");
  w.write_f32(s.radius);
}

void write_shape_fields(JsonWriter& w, const EllipseShape& s) {
  w.key("center");
  write_vec2(w, s.center);
  w.key("radius_x");
  w.write_f32(s.radius_x);
  w.key("radius_y");
  w.write_f32(s.radius_y);
  w.key("rotation");
  w.write_f32(s.rotation);
}

void write_shape_fields(JsonWriter& w, const ArrowShape& s) {
  w.key("start");
  write_vec2(w, s.start);
  w.key("end");
  write_vec2(w, s.end);
  w.key("double");
  w.write_bool(s.double_head);
}

void write_shape_fields(JsonWriter& w, const RectangleShape& s) {
  w.key("corners");
  write_points(w, s.corners);
}

void write_shape_fields(JsonWriter& w, const CoordinateSystemShape& s) {
  w.key("origin");
  write_vec2(w, s.origin);
  w.key("x_axis_end");
  write_vec2(w, s.x_axis_end);
  w.key("y_axis_end");
  write_vec2(w, s.y_axis_end);
  w.key("with_arrows");
  w.write_bool(s.with_arrows);
  if (s.negative_ends) {
    w.key("negative_ends");
    write_points(w, *s.negative_ends);
  }
}

void write_shape_fields(JsonWriter& w, const TriangleShape& s) {
  w.key("corners");
  write_points(w, s.corners);
}

void write_shape_fields(JsonWriter& w, const RhombusShape& s) {
  w.key("corners");
  write_points(w, s.corners);
}

void write_shape_fields(JsonWriter& w, const PolygonShape& s) {
  w.key("vertices");
  w.begin_array();
  for (const Vec2& p : s.vertices) write_vec2(w, p);
  w.end_array();
}

void write_shape_fields(JsonWriter& w, const OctahedronShape& s) {
  w.key("center");
  write_vec2(w, s.center);
  w.key("radius_x");
  w.write_f32(s.radius_x);
  w.key("radius_y");
  w.write_f32(s.radius_y);
  w.key("depth");
  w.write_f32(s.depth);
}

// Externally tagged: {"Circle": {"center": [x, y], "radius": r}}.
void write_shape(JsonWriter& w, const RecognizedShape& shape) {
  w.begin_object();
  w.key(kShapeNames[shape.v.index()]);
  w.begin_object();
  std::visit([&w](const auto& fields) { write_shape_fields(w, fields); }, shape.v);
  w.end_object();
  w.end_object();
}

void write_sample(JsonWriter& w, const SampleData& s) {
  w.begin_object();
  w.key("x");
  w.write_f32(s.x);
  w.key("y");
  w.write_f32(s.y);
  w.key("p");
  w.write_f32(s.p);
  w.key("t");
  w.write_f64(s.t);
  w.end_object();
}

void write_text_box(JsonWriter& w, const TextBox& t) {
  w.begin_object();
  w.key("content");
  w.write_string(t.content);
  w.key("size");
  w.write_f32(t.size);
  w.key("font");
  w.write_string(font_family_name(t.font));
  w.key("wrap_width");
  w.write_f32(t.wrap_width);
  w.end_object();
}

void write_pdf_background(JsonWriter& w, const PdfBackground& b) {
  w.begin_object();
  w.key("asset");
  w.write_string(b.asset);
  w.key("page");
  w.write_u64(b.page);
  w.key("width_pt");
  w.write_f32(b.width_pt);
  w.key("height_pt");
  w.write_f32(b.height_pt);
  w.end_object();
}

void write_comment(JsonWriter& w, const Comment& c) {
  w.begin_object();
  w.key("id");
  w.write_u64(c.id);
  w.key("author");
  w.write_string(c.author);
  w.key("created");
  w.write_u64(c.created);
  w.key("x");
  w.write_f32(c.x);
  w.key("y");
  w.write_f32(c.y);
  w.key("text");
  w.write_string(c.text);
  if (c.done) {
    w.key("done");
    w.write_bool(true);
  }
  w.end_object();
}

// The compact text of a samples array, the bytes the writer's calls give, put together here:
// a page file is mostly samples, and the calls' bookkeeping per member cost a third of it.
void append_compact_samples(std::string& out, const std::vector<SampleData>& samples) {
  out.push_back('[');
  for (size_t i = 0; i < samples.size(); ++i) {
    const SampleData& s = samples[i];
    out.append(i == 0 ? "{\"x\":" : ",{\"x\":");
    append_json_f32(out, s.x);
    out.append(",\"y\":");
    append_json_f32(out, s.y);
    out.append(",\"p\":");
    append_json_f32(out, s.p);
    out.append(",\"t\":");
    if (std::bit_cast<uint64_t>(s.t) == 0) {
      out.append("0.0");  // what the number form gives for +0.0, the time of every imported sample
    } else {
      append_json_f64(out, s.t);
    }
    out.push_back('}');
  }
  out.push_back(']');
}

void write_samples(JsonWriter& w, const std::vector<SampleData>& samples) {
  if (w.layout() == JsonWriter::Layout::Compact) {
    append_compact_samples(w.raw_value(), samples);
    return;
  }
  w.begin_array();
  for (const SampleData& sample : samples) write_sample(w, sample);
  w.end_array();
}

// Bit for bit: 0.0 and -0.0 are equal numbers but not the same text.
bool same_samples(const std::vector<SampleData>& a, const std::vector<SampleData>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint32_t>(a[i].x) != std::bit_cast<uint32_t>(b[i].x) ||
        std::bit_cast<uint32_t>(a[i].y) != std::bit_cast<uint32_t>(b[i].y) ||
        std::bit_cast<uint32_t>(a[i].p) != std::bit_cast<uint32_t>(b[i].p) ||
        std::bit_cast<uint64_t>(a[i].t) != std::bit_cast<uint64_t>(b[i].t)) {
      return false;
    }
  }
  return true;
}

uint64_t piece_bytes(const SamplesPiece& piece) {
  return piece.samples.capacity() * sizeof(SampleData) + piece.json.capacity();
}

// The compact samples array of a stroke: the kept piece when its samples are these, else
// written now and kept.
const std::string& samples_json(PagePieces& pieces, const StrokeData& s) {
  SamplesPiece& piece = pieces.strokes[s.id];
  // A new piece has no text yet. (A second stroke of the same id in one page takes the piece
  // over; both are still written right.)
  if (piece.json.empty() || !same_samples(piece.samples, s.samples)) {
    JsonWriter w(JsonWriter::Layout::Compact);
    write_samples(w, s.samples);
    pieces.bytes -= std::min(pieces.bytes, piece_bytes(piece));
    piece.samples = s.samples;
    piece.json = w.take();
    piece.json.shrink_to_fit();  // kept for long: without the writer's room to grow
    pieces.bytes += piece_bytes(piece);
  }
  piece.used = pieces.saves + 1;
  return piece.json;
}

// `pieces` null: every stroke is written in full (the pretty layout always is).
void write_stroke(JsonWriter& w, const StrokeData& s, PagePieces* pieces) {
  w.begin_object();
  w.key("id");
  w.write_u64(s.id);
  w.key("color");
  write_floats(w, s.color);
  w.key("samples");
  if (pieces) {
    w.write_serialized(samples_json(*pieces, s));
  } else {
    write_samples(w, s.samples);
  }
  if (s.shape) {
    w.key("shape");
    write_shape(w, *s.shape);
  }
  w.key("tool");
  w.write_string(stroke_tool_name(s.tool));
  w.key("width");
  w.write_f32(s.width);
  w.key("finalized");
  w.write_bool(s.finalized);
  if (s.line_style != LineStyle::Solid) {
    w.key("line_style");
    w.write_string(line_style_name(s.line_style));
  }
  if (s.fill_color) {
    w.key("fill_color");
    write_floats(w, *s.fill_color);
  }
  if (s.fill_style != FillStyle::None) {
    w.key("fill_style");
    w.write_string(fill_style_name(s.fill_style));
  }
  if (s.image) {
    w.key("image");
    w.write_string(*s.image);
  }
  if (s.text) {
    w.key("text");
    write_text_box(w, *s.text);
  }
  if (s.typeset) {
    w.key("typeset");
    w.write_bool(true);
  }
  w.end_object();
}

void write_stroke_list(JsonWriter& w, const std::vector<StrokeData>& strokes, PagePieces* pieces) {
  w.begin_array();
  for (const StrokeData& s : strokes) write_stroke(w, s, pieces);
  w.end_array();
}

void write_page(JsonWriter& w, const PageData& p, PagePieces* pieces) {
  w.begin_object();
  w.key("format_version");
  w.write_u64(p.format_version);
  w.key("id");
  w.write_u64(p.id);
  w.key("background");
  w.write_string(background_name(p.background));
  if (p.pdf_background) {
    w.key("pdf_background");
    write_pdf_background(w, *p.pdf_background);
  }
  if (p.title) {
    w.key("title");
    w.write_string(*p.title);
  }
  if (p.bookmarked) {
    w.key("bookmarked");
    w.write_bool(true);
  }
  if (p.outline_level != 0) {
    w.key("outline_level");
    w.write_u64(p.outline_level);
  }
  if (p.size) {
    w.key("size");
    write_floats(w, *p.size);
  }
  w.key("strokes");
  write_stroke_list(w, p.strokes, pieces);
  if (!p.comments.empty()) {
    w.key("comments");
    w.begin_array();
    for (const Comment& c : p.comments) write_comment(w, c);
    w.end_array();
  }
  w.end_object();
}

}  // namespace

void serialize_stroke(JsonWriter& w, const StrokeData& s) { write_stroke(w, s, nullptr); }

void serialize_page(JsonWriter& w, const PageData& p) { write_page(w, p, nullptr); }

std::string serialize_page(const PageData& page, PagePieces& pieces) {
  JsonWriter w(JsonWriter::Layout::Compact);
  // One allocation instead of a doubling series of copies of a text of megabytes.
  w.reserve(pieces.last_size + pieces.last_size / 8);
  write_page(w, page, &pieces);
  pieces.last_size = w.text().size();
  ++pieces.saves;
  // Strokes that are gone from the page leave with this save.
  for (auto it = pieces.strokes.begin(); it != pieces.strokes.end();) {
    if (it->second.used == pieces.saves) {
      ++it;
      continue;
    }
    pieces.bytes -= std::min(pieces.bytes, piece_bytes(it->second));
    it = pieces.strokes.erase(it);
  }
  return w.take();
}

std::string serialize_page(const PageData& page) {
  JsonWriter w(JsonWriter::Layout::Compact);
  // About what the text takes (a sample's member names and numbers, a stroke's other members):
  // one allocation instead of a doubling series of copies of a text of megabytes.
  size_t estimate = 512;
  for (const StrokeData& s : page.strokes) estimate += 160 + 48 * s.samples.size();
  w.reserve(estimate);
  serialize_page(w, page);
  return w.take();
}

std::string serialize_page_pretty(const PageData& page) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  serialize_page(w, page);
  return w.take();
}

void json_pretty_write_strokes(JsonWriter& w, const std::vector<StrokeData>& strokes) {
  w.key("strokes");
  write_stroke_list(w, strokes, nullptr);
}

void serialize_stroke_pretty(JsonWriter& w, const StrokeData& stroke) { serialize_stroke(w, stroke); }

}  // namespace tavrin
