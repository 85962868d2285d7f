// The three readers of each page record, all from the descriptions in records.h.

#include "json/document.h"
#include "format/page_file.h"
#include "format/page_record_fields.h"

namespace tavrin {

namespace {

using json::ReadRecord;
using json::read_json_text;
using json::read_json_value;

constexpr bool kText = false;   // text is already valid UTF-8
constexpr bool kBytes = true;   // bytes: strings checked for UTF-8

// A function template cannot be passed as an argument before its source type is known, so this
// object wraps json::read_vec2; its templated call operator is instantiated with whatever source
// read_json_text or read_json_value supplies.
struct ReadVec2 {
  template <class Src>
  bool operator()(Src& src, Vec2& out) const {
    return json::read_vec2(src, out);
  }
};

struct ReadShape {
  template <class Src>
  bool operator()(Src& src, RecognizedShape& out) const {
    return json::read_shape(src, out);
  }
};

// The target is the optional itself rather than a TextBox, so a read can succeed and still leave
// no box; the inner lambda reads a box that is present, through Record<TextBox>.
struct ReadTextBox {
  template <class Src>
  bool operator()(Src& src, std::optional<TextBox>& out) const {
    return json::read_optional(src, out, [](Src& s, TextBox& v) { return s.read_record(v); });
  }
};

// Takes a bare array of strokes as the whole input; its elements go through the same
// Record<StrokeData> as the strokes member of a page.
struct ReadStrokes {
  template <class Src>
  bool operator()(Src& src, std::vector<StrokeData>& out) const {
    return json::read_record_list(src, out);
  }
};

// Holds a reference to the name array, not a copy, which is enough because the arrays passed in
// have static storage.
template <class E, size_t N>
struct ReadEnum {
  const std::string_view (&names)[N];
  template <class Src>
  bool operator()(Src& src, E& out) const {
    return json::read_enum(src, names, out);
  }
};

// Spares callers the array length: E is given, N is deduced. The caller has to pair the enum with
// its own array, since the types do not tie the two together.
template <class E, size_t N>
ReadEnum<E, N> read_enum_of(const std::string_view (&names)[N]) {
  return ReadEnum<E, N>{names};
}

template <size_t N>
std::optional<uint8_t> index_of(const std::string_view (&names)[N], std::string_view name) {
  const int i = json::variant_index(names, name);
  // A negative index means the name is not in the array. The arrays used here hold four names
  // each, so the cast to eight bits loses nothing; "Lined" gives 2.
  if (i < 0) return std::nullopt;
  return static_cast<uint8_t>(i);
}

}  // namespace

// ---- records ----

Result<Vec2, JsonError> vec2_from_json_str(std::string_view text) {
  return read_json_text<Vec2>(text, kText, ReadVec2{});
}
// Same reader as the text form; the flag differs because bytes come without a promise of valid
// UTF-8. The other types below repeat this trio.
Result<Vec2, JsonError> vec2_from_json_slice(std::string_view bytes) {
  return read_json_text<Vec2>(bytes, kBytes, ReadVec2{});
}
// Walks a JsonValue that is already parsed, so there is no text and no UTF-8 flag.
Result<Vec2, JsonError> vec2_from_json_value(const JsonValue& value) {
  return read_json_value<Vec2>(value, ReadVec2{});
}

Result<RecognizedShape, JsonError> recognized_shape_from_json_str(std::string_view text) {
  return read_json_text<RecognizedShape>(text, kText, ReadShape{});
}
Result<RecognizedShape, JsonError> recognized_shape_from_json_slice(std::string_view bytes) {
  return read_json_text<RecognizedShape>(bytes, kBytes, ReadShape{});
}
Result<RecognizedShape, JsonError> recognized_shape_from_json_value(const JsonValue& value) {
  return read_json_value<RecognizedShape>(value, ReadShape{});
}

// Types with a Record<T> description need no wrapper of their own here: ReadRecord serves them
// all, with T taken from the result type.
Result<SampleData, JsonError> sample_from_json_str(std::string_view text) {
  return read_json_text<SampleData>(text, kText, ReadRecord{});
}
Result<SampleData, JsonError> sample_from_json_slice(std::string_view bytes) {
  return read_json_text<SampleData>(bytes, kBytes, ReadRecord{});
}
Result<SampleData, JsonError> sample_from_json_value(const JsonValue& value) {
  return read_json_value<SampleData>(value, ReadRecord{});
}

// Callers have two things to check: the Result for a failed read, then the optional for an absent
// box.
Result<std::optional<TextBox>, JsonError> text_box_from_json_str(std::string_view text) {
  return read_json_text<std::optional<TextBox>>(text, kText, ReadTextBox{});
}
Result<std::optional<TextBox>, JsonError> text_box_from_json_slice(std::string_view bytes) {
  return read_json_text<std::optional<TextBox>>(bytes, kBytes, ReadTextBox{});
}
Result<std::optional<TextBox>, JsonError> text_box_from_json_value(const JsonValue& value) {
  return read_json_value<std::optional<TextBox>>(value, ReadTextBox{});
}

Result<std::vector<StrokeData>, JsonError> strokes_from_json_str(std::string_view text) {
  return read_json_text<std::vector<StrokeData>>(text, kText, ReadStrokes{});
}
Result<std::vector<StrokeData>, JsonError> strokes_from_json_slice(std::string_view bytes) {
  return read_json_text<std::vector<StrokeData>>(bytes, kBytes, ReadStrokes{});
}
Result<std::vector<StrokeData>, JsonError> strokes_from_json_value(const JsonValue& value) {
  return read_json_value<std::vector<StrokeData>>(value, ReadStrokes{});
}

Result<PdfBackground, JsonError> pdf_background_from_json_str(std::string_view text) {
  return read_json_text<PdfBackground>(text, kText, ReadRecord{});
}
Result<PdfBackground, JsonError> pdf_background_from_json_slice(std::string_view bytes) {
  return read_json_text<PdfBackground>(bytes, kBytes, ReadRecord{});
}
Result<PdfBackground, JsonError> pdf_background_from_json_value(const JsonValue& value) {
  return read_json_value<PdfBackground>(value, ReadRecord{});
}

Result<Comment, JsonError> comment_from_json_str(std::string_view text) {
  return read_json_text<Comment>(text, kText, ReadRecord{});
}
Result<Comment, JsonError> comment_from_json_slice(std::string_view bytes) {
  return read_json_text<Comment>(bytes, kBytes, ReadRecord{});
}
Result<Comment, JsonError> comment_from_json_value(const JsonValue& value) {
  return read_json_value<Comment>(value, ReadRecord{});
}

// One call reads the whole page: Record<PageData> leads on to the strokes, their samples and
// shapes, and the comments.
Result<PageData, JsonError> page_data_from_json_str(std::string_view text) {
  return read_json_text<PageData>(text, kText, ReadRecord{});
}
Result<PageData, JsonError> page_data_from_json_slice(std::string_view bytes) {
  return read_json_text<PageData>(bytes, kBytes, ReadRecord{});
}
Result<PageData, JsonError> page_data_from_json_value(const JsonValue& value) {
  return read_json_value<PageData>(value, ReadRecord{});
}

// ---- enums ----

std::optional<uint8_t> background_variant_index(std::string_view name) { return index_of(kBackgroundNames, name); }
std::optional<uint8_t> fill_style_variant_index(std::string_view name) { return index_of(kFillStyleNames, name); }

Result<Background, JsonError> background_from_json_str(std::string_view text) {
  return read_json_text<Background>(text, kText, read_enum_of<Background>(kBackgroundNames));
}
Result<Background, JsonError> background_from_json_slice(std::string_view bytes) {
  return read_json_text<Background>(bytes, kBytes, read_enum_of<Background>(kBackgroundNames));
}
Result<Background, JsonError> background_from_json_value(const JsonValue& value) {
  return read_json_value<Background>(value, read_enum_of<Background>(kBackgroundNames));
}

// Tool names are stored in lowercase, unlike the names of the other enums: "pen" is in the array
// and "Pen" is not.
Result<StrokeTool, JsonError> stroke_tool_from_json_str(std::string_view text) {
  return read_json_text<StrokeTool>(text, kText, read_enum_of<StrokeTool>(kStrokeToolNames));
}
Result<StrokeTool, JsonError> stroke_tool_from_json_slice(std::string_view bytes) {
  return read_json_text<StrokeTool>(bytes, kBytes, read_enum_of<StrokeTool>(kStrokeToolNames));
}
Result<StrokeTool, JsonError> stroke_tool_from_json_value(const JsonValue& value) {
  return read_json_value<StrokeTool>(value, read_enum_of<StrokeTool>(kStrokeToolNames));
}

Result<LineStyle, JsonError> line_style_from_json_str(std::string_view text) {
  return read_json_text<LineStyle>(text, kText, read_enum_of<LineStyle>(kLineStyleNames));
}
Result<LineStyle, JsonError> line_style_from_json_slice(std::string_view bytes) {
  return read_json_text<LineStyle>(bytes, kBytes, read_enum_of<LineStyle>(kLineStyleNames));
}
Result<LineStyle, JsonError> line_style_from_json_value(const JsonValue& value) {
  return read_json_value<LineStyle>(value, read_enum_of<LineStyle>(kLineStyleNames));
}

// "Solid" is a name in two arrays, at 1 among the fill styles but at 0 among the line styles, so
// passing the wrong array would compile and give another value.
Result<FillStyle, JsonError> fill_style_from_json_str(std::string_view text) {
  return read_json_text<FillStyle>(text, kText, read_enum_of<FillStyle>(kFillStyleNames));
}
Result<FillStyle, JsonError> fill_style_from_json_slice(std::string_view bytes) {
  return read_json_text<FillStyle>(bytes, kBytes, read_enum_of<FillStyle>(kFillStyleNames));
}
Result<FillStyle, JsonError> fill_style_from_json_value(const JsonValue& value) {
  return read_json_value<FillStyle>(value, read_enum_of<FillStyle>(kFillStyleNames));
}

Result<FontFamily, JsonError> font_family_from_json_str(std::string_view text) {
  return read_json_text<FontFamily>(text, kText, read_enum_of<FontFamily>(kFontFamilyNames));
}
Result<FontFamily, JsonError> font_family_from_json_slice(std::string_view bytes) {
  return read_json_text<FontFamily>(bytes, kBytes, read_enum_of<FontFamily>(kFontFamilyNames));
}
Result<FontFamily, JsonError> font_family_from_json_value(const JsonValue& value) {
  return read_json_value<FontFamily>(value, read_enum_of<FontFamily>(kFontFamilyNames));
}

bool is_blank_page(std::string_view bytes) {
  Result<PageData, JsonError> page = page_data_from_json_slice(bytes);
  // Bytes that do not read as a page count as not blank, so a damaged page is not taken for an
  // empty one.
  if (!page) return false;
  // Title, bookmark, outline level, size and the ruled background are not looked at: a page with
  // just a title is still blank, while one with a PDF background is not.
  return page->strokes.empty() && page->comments.empty() && !page->pdf_background;
}

// The number is not padded, so names do not sort in id order: byte by byte, "page_10.json" comes
// before "page_2.json".
std::string page_file_name(uint64_t page_id) { return "page_" + std::to_string(page_id) + ".json"; }

}  // namespace tavrin
