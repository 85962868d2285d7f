// The stored records of a page file (page_{id}.json): plain values, copied whole for snapshots.
// Their JSON readers and writers are the format layer's (format/page_file.h); the geometry
// they are made of is geometry/vocabulary.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/vocabulary.h"

namespace tavrin {

// Paper pattern of a page. The numbering is the declaration order: Blank, Grid5mm, Lined, DotGrid.
enum class Background : uint8_t { Blank = 0, Grid5mm = 1, Lined = 2, DotGrid = 3 };
enum class StrokeTool : uint8_t { Pen = 0, Highlighter = 1, Shape = 2 };
enum class FontFamily : uint8_t { Sans = 0, Mono = 1 };

struct SampleData {
  float x = 0.0f;
  float y = 0.0f;
  float p = 0.0f;   // pressure 0..1
  double t = 0.0;   // seconds
  friend bool operator==(const SampleData&, const SampleData&) = default;
};

struct TextBox {
  std::string content;
  float size = 0.0f;
  FontFamily font = FontFamily::Sans;
  float wrap_width = 0.0f;
  friend bool operator==(const TextBox&, const TextBox&) = default;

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

};

struct PdfBackground {
  std::string asset;  // 64 hex digits of the PDF's SHA-256 and ".pdf"
  uint32_t page = 0;  // counted from 0
  float width_pt = 0.0f;
  float height_pt = 0.0f;
  friend bool operator==(const PdfBackground&, const PdfBackground&) = default;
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
};

// Page size in page units, width then height.
using PageSize = std::array<float, 2>;

// The made_here mark (model/page.h) of the page in memory a record was taken from. Not stored
// and no part of the content: two records of the same content are equal whatever marks they
// carry.
struct MadeHereMark {
  uint64_t value = 0;
  friend bool operator==(const MadeHereMark&, const MadeHereMark&) { return true; }
};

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
  // So that the writer knows a page made in this run from one read from its file; 0 in every
  // record read from a file.
  MadeHereMark made_here;
  friend bool operator==(const PageData&, const PageData&) = default;
};

}  // namespace tavrin
