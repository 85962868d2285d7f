// The page file, page_{id}.json: writing page records as JSON (compact for the page file,
// pretty for recovery copies and stamps), reading the stroke enums, loading a page file from
// a notebook directory and the test for a blank page. The record readers themselves are
// declared with the records (page_records.h); their one description is format/page_record_fields.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/writer.h"
#include "model/page_records.h"

namespace tavrin {

// "page_{id}.json", the name of a page's file in its notebook directory.
std::string page_file_name(uint64_t page_id);
inline std::filesystem::path page_file_path(const std::filesystem::path& notebook_dir, uint64_t page_id) {
  return notebook_dir / page_file_name(page_id);
}

struct JsonValue;
struct PagePieces;

// Pages of a newer format than this are refused by the loader.
inline constexpr uint32_t kSupportedPageFormatVersion = 10;

// ---- enum names and readers ----

std::string_view background_name(Background v);
std::string_view stroke_tool_name(StrokeTool v);
std::string_view line_style_name(LineStyle v);
std::string_view fill_style_name(FillStyle v);
std::string_view font_family_name(FontFamily v);

// The variant number of an exactly matching name, or none.
std::optional<uint8_t> background_variant_index(std::string_view name);
std::optional<uint8_t> fill_style_variant_index(std::string_view name);

// One enum value: "Name" or {"Name": null}.
Result<Background, JsonError> background_from_json_str(std::string_view text);
Result<Background, JsonError> background_from_json_slice(std::string_view bytes);
Result<Background, JsonError> background_from_json_value(const JsonValue& value);
Result<StrokeTool, JsonError> stroke_tool_from_json_str(std::string_view text);
Result<StrokeTool, JsonError> stroke_tool_from_json_slice(std::string_view bytes);
Result<StrokeTool, JsonError> stroke_tool_from_json_value(const JsonValue& value);
Result<LineStyle, JsonError> line_style_from_json_str(std::string_view text);
Result<LineStyle, JsonError> line_style_from_json_slice(std::string_view bytes);
Result<LineStyle, JsonError> line_style_from_json_value(const JsonValue& value);
Result<FillStyle, JsonError> fill_style_from_json_str(std::string_view text);
Result<FillStyle, JsonError> fill_style_from_json_slice(std::string_view bytes);
Result<FillStyle, JsonError> fill_style_from_json_value(const JsonValue& value);
Result<FontFamily, JsonError> font_family_from_json_str(std::string_view text);
Result<FontFamily, JsonError> font_family_from_json_slice(std::string_view bytes);
Result<FontFamily, JsonError> font_family_from_json_value(const JsonValue& value);

// ---- writing ----
// Members in declaration order; left out: pdf_background, title, size, shape, fill_color,
// image, text and negative_ends when absent; bookmarked, done and typeset when false;
// outline_level when 0; line_style when Solid; fill_style when None; comments when empty.
// The layout (compact or pretty) is the writer's.

void serialize_page(JsonWriter& w, const PageData& page);
void serialize_stroke(JsonWriter& w, const StrokeData& stroke);

// The page file's bytes: one compact JSON object, no white space, no final newline.
std::string serialize_page(const PageData& page);

// The same bytes, made with the samples kept in `pieces` from the page's earlier saves; the
// pieces are brought up to this page (format/page_write_cache.h).
std::string serialize_page(const PageData& page, PagePieces& pieces);

// The indented form of the same content (recovery copies).
std::string serialize_page_pretty(const PageData& page);
// The member "strokes" with its stroke objects, for a pretty writer inside an object (stamps).
void json_pretty_write_strokes(JsonWriter& w, const std::vector<StrokeData>& strokes);
// One stroke object for a pretty writer.
void serialize_stroke_pretty(JsonWriter& w, const StrokeData& stroke);

// True when the bytes read as a page without strokes, comments and PDF background.
bool is_blank_page(std::string_view bytes);

// The readers of the records, each in three forms that accept the same documents and give the
// same records: from JSON text (already known to be valid UTF-8) and from bytes (invalid UTF-8
// in a string refused), both with line and column in their errors, and from a parsed value
// (errors without position).
// (A text box reads as none from null; strokes are a list of stroke records.)
Result<Vec2, JsonError> vec2_from_json_str(std::string_view text);
Result<Vec2, JsonError> vec2_from_json_slice(std::string_view bytes);
Result<Vec2, JsonError> vec2_from_json_value(const JsonValue& value);

Result<RecognizedShape, JsonError> recognized_shape_from_json_str(std::string_view text);
Result<RecognizedShape, JsonError> recognized_shape_from_json_slice(std::string_view bytes);
Result<RecognizedShape, JsonError> recognized_shape_from_json_value(const JsonValue& value);

Result<SampleData, JsonError> sample_from_json_str(std::string_view text);
Result<SampleData, JsonError> sample_from_json_slice(std::string_view bytes);
Result<SampleData, JsonError> sample_from_json_value(const JsonValue& value);

Result<std::optional<TextBox>, JsonError> text_box_from_json_str(std::string_view text);
Result<std::optional<TextBox>, JsonError> text_box_from_json_slice(std::string_view bytes);
Result<std::optional<TextBox>, JsonError> text_box_from_json_value(const JsonValue& value);

Result<std::vector<StrokeData>, JsonError> strokes_from_json_str(std::string_view text);
Result<std::vector<StrokeData>, JsonError> strokes_from_json_slice(std::string_view bytes);
Result<std::vector<StrokeData>, JsonError> strokes_from_json_value(const JsonValue& value);

Result<PdfBackground, JsonError> pdf_background_from_json_str(std::string_view text);
Result<PdfBackground, JsonError> pdf_background_from_json_slice(std::string_view bytes);
Result<PdfBackground, JsonError> pdf_background_from_json_value(const JsonValue& value);

Result<Comment, JsonError> comment_from_json_str(std::string_view text);
Result<Comment, JsonError> comment_from_json_slice(std::string_view bytes);
Result<Comment, JsonError> comment_from_json_value(const JsonValue& value);

Result<PageData, JsonError> page_data_from_json_str(std::string_view text);
Result<PageData, JsonError> page_data_from_json_slice(std::string_view bytes);
Result<PageData, JsonError> page_data_from_json_value(const JsonValue& value);

}  // namespace tavrin
