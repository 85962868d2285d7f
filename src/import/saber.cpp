/*
 * Turns a notebook stored as a ZIP archive, a BSON document or JSON text into pages of pictures,
 * text and ink. Whatever the container, parsing yields the same tree of SaberValue plus a
 * SaberAssetSource, which later resolves asset numbers to bytes. The tree must be complete and a
 * map before finish_import is called. Conversion then walks the pages in order with one
 * SaberConversion, whose stroke ids, skip counters and PDF cache carry over from page to page. A
 * picture, PDF background or stroke that cannot be converted is counted as skipped and does not
 * stop the import.
 */
#include "import/saber.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/floats.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "import/builders.h"
#include "import/import_files.h"
#include "import/import_progress.h"
#include "import/pdf_pages.h"
#include "import/svg.h"
#include "import/zip.h"
#include "storage/assets.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using Kind = SaberValue::Kind;

std::string saber_damaged_error() { return format_named(tr("Datei beschädigt: {err}"), {{"err", "zip"}}); }
std::string not_saber_error() { return std::string(tr("Keine Saber-Datei")); }

// The fallback covers a missing key, a value of another kind and a non-finite number alike, so
// callers need no checks of their own.
float number_or(const SaberValue& map, std::string_view key, float fallback) {
  const std::optional<double> n = saber_number(saber_find(map, key));
  return n ? static_cast<float>(*n) : fallback;
}

// Null means either that the key is absent or that its value has another kind; callers treat the
// two the same.
const SaberValue* find_kind(const SaberValue& map, std::string_view key, Kind kind) {
  const SaberValue* v = saber_find(map, key);
  return v && v->kind == kind ? v : nullptr;
}

bool string_is(const SaberValue* v, std::string_view text) { return v && v->is_string() && v->text == text; }

// A JSON document's own list of assets, base64 text in its top-level "a".
std::vector<std::optional<std::string>> embedded_assets(const SaberValue& document) {
  std::vector<std::optional<std::string>> out;
  if (const SaberValue* list = find_kind(document, "a", Kind::Array)) {
    for (const SaberValue& item : list->items) {
      // An unusable entry still takes its place as none, because assets are looked up by position:
      // dropping it would shift the number of each asset after it.
      out.push_back(item.is_string() ? decode_base64(item.text) : std::nullopt);
    }
  }
  return out;
}

// The lined variants all collapse to Lined, and a missing or unknown pattern name gives a blank
// page.
Background pattern_background(const SaberValue& document) {
  const SaberValue* p = find_kind(document, "p", Kind::String);
  if (!p) return Background::Blank;
  if (p->text == "grid") return Background::Grid5mm;
  if (p->text == "lined" || p->text == "college" || p->text == "cornell" || p->text == "college-rtl") {
    return Background::Lined;
  }
  if (p->text == "dots") return Background::DotGrid;
  return Background::Blank;
}

// The text without its trailing Unicode white space.
std::string trim_trailing_space(std::string text) {
  // `keep` is the byte offset just past the last character that is not white space. For "ab \n" it
  // stops at 2, so the resize leaves "ab"; for white space alone it stays 0.
  size_t keep = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = utf8_decode(text, i, cp);
    // A byte that does not decode is stepped over singly, which keeps the loop moving, and counts
    // as a visible character, so it is not trimmed.
    if (n == 0) n = 1, cp = 0xFFFD;
    i += n;
    if (!is_unicode_space(cp)) keep = i;
  }
  text.resize(keep);
  return text;
}

// The colour is a 32-bit ARGB number that may arrive signed or as a float. The narrowing cast
// keeps the low bits, so -16777216 becomes 0xFF000000. Without a usable number the colour is
// opaque black.
uint32_t low_32_bits_of_colour(const SaberValue* c) {
  if (c && c->kind == Kind::Int) return static_cast<uint32_t>(c->integer);
  if (c && c->kind == Kind::Float && std::isfinite(c->real)) {
    return static_cast<uint32_t>(saturating_cast<int64_t>(c->real));
  }
  return 0xFF000000u;
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Converts one document: the page frame of the page being built and the running counters.
struct SaberConversion {
  // These are references, so the arguments of convert_saber_pages must outlive the conversion.
  const SaberValue& document;
  const SaberAssetSource& source;
  const fs::path& assets;
  const TextLayouter& layouter;
  Background background = Background::Blank;
  float line_height = 40.0f;
  // Runs on across all pages, so no two strokes of the notebook share an id; the final value is
  // handed out as next_stroke_id.
  uint64_t next_id = 1;
  uint64_t skipped = 0;
  uint64_t skipped_pictures = 0;  // of `skipped`
  // Each PDF asset is fetched, measured and stored once; none marks a failure.
  std::map<uint64_t, std::optional<std::pair<std::string, std::vector<PdfPageSize>>>> pdfs;

  // Returns the stored name and page sizes of a PDF asset. A failed asset is cached too, so many
  // pages that refer to it do not try it again.
  const std::optional<std::pair<std::string, std::vector<PdfPageSize>>>& pdf(uint64_t index) {
    auto it = pdfs.find(index);
    if (it != pdfs.end()) return it->second;
    std::optional<std::pair<std::string, std::vector<PdfPageSize>>> entry;
    if (std::optional<std::string> bytes = saber_asset(source, index)) {
      if (auto sizes = pdf_page_sizes(*bytes)) {
        if (auto name = store_pdf_asset(assets, *bytes)) entry.emplace(std::move(*name), std::move(*sizes));
      }
    }
    // Nodes of a std::map do not move, so the returned reference stays valid while later lookups
    // add entries.
    return pdfs.emplace(index, std::move(entry)).first->second;
  }

  // An id is used up only when the picture was stored. A failure raises both counters, since
  // skipped_pictures is a part of `skipped`.
  void add_picture(PageData& page, const SaberValue& value, const std::array<Vec2, 4>& corners) {
    if (std::optional<std::string> name = store_saber_image(value, source, assets, corners)) {
      page.strokes.push_back(picture_stroke(next_id++, std::move(*name), corners));
    } else {
      ++skipped;
      ++skipped_pictures;
    }
  }

  // A background is either one page of a PDF, recorded in pdf_background, or a picture, which goes
  // into the strokes like an inserted one. It must therefore be added before other content to come
  // first in the list.
  void add_background(PageData& page, const SaberValue& b, const PageFrame& f, float w, float h) {
    if (b.kind == Kind::Map && string_is(saber_find(b, "e"), ".pdf")) {
      const std::optional<double> a = saber_number(saber_find(b, "a"));
      if (!a) {
        ++skipped;
        return;
      }
      const auto& cached = pdf(saber_index(*a));
      const std::optional<double> pdfi = saber_number(saber_find(b, "pdfi"));
      // Page numbers count from 0, and a missing "pdfi" means the first page.
      const uint32_t number = pdfi ? saturating_cast<uint32_t>(*pdfi) : 0;
      // Covers both a PDF that could not be loaded and a page number past its end. Only `skipped`
      // is raised here, not skipped_pictures.
      if (!cached || number >= cached->second.size()) {
        ++skipped;
        return;
      }
      const PdfPageSize size = cached->second[number];
      page.pdf_background = PdfBackground{cached->first, number, size.width, size.height};
      return;
    }
    // By default the picture spans the whole source page, mapped into the frame: x is scaled and
    // shifted, y only scaled.
    float x0 = f.offset_x, y0 = 0.0f, x1 = f.offset_x + w * f.scale, y1 = h * f.scale;
    const float nw = b.is_map() ? number_or(b, "nw", 0.0f) : 0.0f;
    const float nh = b.is_map() ? number_or(b, "nh", 0.0f) : 0.0f;
    // With a known natural size the picture keeps its proportions, touches the top and is centred
    // across the frame. In a frame of 2100 x 2970, a picture of 1000 x 2970 gets bs = min(2.1, 1)
    // = 1 and so runs from x 550 to 1550.
    if (std::min(nw, nh) > 0.0f) {
      const float bw0 = std::max(nw, 1.0f), bh0 = std::max(nh, 1.0f);
      const float bs = std::min(f.width / bw0, f.height / bh0);
      x0 = (f.width - bw0 * bs) * 0.5f;
      x1 = x0 + bw0 * bs;
      y1 = bh0 * bs;
    }
    // The corner order is top left, top right, bottom right, bottom left; store_saber_image
    // measures the sides of an SVG by these positions.
    add_picture(page, b, {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}});
  }

  void add_image(PageData& page, const SaberValue& image, const PageFrame& f) {
    // An image that is not a map leaves the corners at zero. That does no harm, as
    // store_saber_image refuses such a value and it is counted as skipped.
    std::array<Vec2, 4> corners{};
    if (image.is_map()) {
      const float x = number_or(image, "x", 0.0f), y = number_or(image, "y", 0.0f);
      const float w = number_or(image, "w", 0.0f), h = number_or(image, "h", 0.0f);
      const float x0 = x * f.scale + f.offset_x, y0 = y * f.scale;
      const float x1 = (x + w) * f.scale + f.offset_x, y1 = (y + h) * f.scale;
      corners = {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
    }
    add_picture(page, image, corners);
  }

  // Joins the string inserts of the page's text operations into one text box; other inserts and
  // formatting are dropped without being counted.
  void add_text(PageData& page, const SaberValue& ops, const PageFrame& f, float w) {
    std::string text;
    for (const SaberValue& op : ops.items) {
      const SaberValue* insert = saber_find(op, "insert");
      if (insert && insert->is_string()) text += insert->text;
    }
    text = trim_trailing_space(std::move(text));
    if (text.empty()) return;
    // Everything is measured in line heights. With l = 40, w = 1000 and scale 1, the box starts at
    // x = 20 and is 960 wide, which leaves half a line height free on either side.
    const float l = line_height, s = f.scale;
    page.strokes.push_back(build_import_text_stroke(layouter, next_id++, std::move(text), FontFamily::Sans,
                                                    {1.0f, 0.0f, 0.0f, 1.0f}, 0.8f * l * s, 0.5f * l * s + f.offset_x,
                                                    1.2f * l * s, (w - l) * s, true, Rgba{0.0f, 0.0f, 0.0f, 1.0f}));
  }

  // The points of a drawn shape, or of the stroke's "p"; shapes carry no pressure.
  std::vector<SaberPoint> stroke_points(const SaberValue& stroke) {
    const SaberValue* shape = saber_find(stroke, "shape");
    std::vector<SaberPoint> points;
    // Any string in "shape" settles the matter: an unknown shape name returns no points, so
    // add_stroke counts it as skipped instead of falling back to "p".
    if (shape && shape->is_string()) {
      if (shape->text == "rect") {
        const float l = number_or(stroke, "rl", 0.0f), t = number_or(stroke, "rt", 0.0f);
        const float w = number_or(stroke, "rw", 0.0f), h = number_or(stroke, "rh", 0.0f);
        // The first corner is repeated at the end to close the outline.
        for (Vec2 p : {Vec2{l, t}, Vec2{l + w, t}, Vec2{l + w, t + h}, Vec2{l, t + h}, Vec2{l, t}}) {
          points.push_back({p, std::nullopt});
        }
      } else if (shape->text == "circle") {
        const float cx = number_or(stroke, "cx", 0.0f), cy = number_or(stroke, "cy", 0.0f);
        const float r = number_or(stroke, "r", 0.0f);
        // The circle becomes 64 points at equal angles, starting at its rightmost point; the push
        // after the loop returns to that start, but for a negligible offset in y, to close the
        // line.
        for (int i = 0; i < 64; ++i) {
          const float a = static_cast<float>(i) * (1.0f / 64.0f) * 6.2831855f;
          points.push_back({Vec2{cx + r * std::cos(a), cy + r * std::sin(a)}, std::nullopt});
        }
        points.push_back({Vec2{cx + r, cy + r * 1.7484555e-7f}, std::nullopt});
      }
      return points;
    }
    const SaberValue* p = saber_find(stroke, "p");
    if (!p) return points;
    // Positions in "p" are relative to the stroke's own origin "ox", "oy".
    return saber_points(*p, Vec2{number_or(stroke, "ox", 0.0f), number_or(stroke, "oy", 0.0f)});
  }

  void add_stroke(PageData& page, const SaberValue& stroke, const PageFrame& f) {
    if (!stroke.is_map()) {
      ++skipped;
      return;
    }
    const SaberValue* ty = find_kind(stroke, "ty", Kind::String);
    const std::string tool = ty ? ty->text : std::string("fountainPen");
    // These tools leave no ink on the page, so they are passed over without being counted as
    // skipped.
    if (tool == "Eraser" || tool == "LaserPointer") return;
    const float size = number_or(stroke, "s", 10.0f);
    const float influence = number_or(stroke, "t", 0.5f);
    const SaberValue* pe = saber_find(stroke, "pe");
    // Pressure counts as enabled unless "pe" is a boolean false; a missing or oddly typed value
    // leaves it on.
    const bool pressure_enabled = !(pe && pe->kind == Kind::Bool) || pe->boolean;
    const std::vector<SaberPoint> points = stroke_points(stroke);
    if (points.empty()) {
      ++skipped;
      return;
    }
    std::vector<float> widths;
    widths.reserve(points.size());
    float widest = -INFINITY;
    for (const SaberPoint& point : points) {
      const float p = point.pressure && pressure_enabled ? *point.pressure : 0.5f;
      // Pressure 0.5 gives exactly `size`, and `influence` sets how far other pressures move away
      // from it. With size 10, influence 0.5 and scale 1, pressures 0, 0.5 and 1 give widths 5, 10
      // and 15. The floor of 5 % of the size keeps a strong influence from producing zero or
      // negative widths.
      const float w = std::max((1.0f - (1.0f - 2.0f * clamp_f(p, 0.0f, 1.0f)) * influence) * size, 0.05f * size) *
                      f.scale;
      widths.push_back(w);
      if (std::isfinite(w)) widest = std::max(widest, w);
    }
    // Turns the widths back into one base width and a pressure per point, where a point's width is
    // base x (0.5 + pressure). The widest point gets pressure 1: widths 5, 10 and 15 give base 10
    // and pressures 0, 0.5 and 1. Points under a third of the widest are clamped to pressure 0.
    // The minimum of 0.01 keeps the division below valid, also when no width was finite.
    const float width = std::max(widest, 0.01f) / 1.5f;
    std::vector<Vec2> positions;
    std::vector<float> pressures;
    positions.reserve(points.size());
    pressures.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const Vec2 q = points[i].position;
      positions.push_back(Vec2{q.x * f.scale + f.offset_x, q.y * f.scale});
      const float pr = widths[i] / width - 0.5f;
      pressures.push_back(std::isfinite(pr) ? clamp_f(pr, 0.0f, 1.0f) : 0.5f);
    }
    const uint32_t argb = low_32_bits_of_colour(saber_find(stroke, "c"));
    const Rgba colour{static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
    page.strokes.push_back(build_import_stroke(next_id++, colour, tool == "Highlighter", positions, width, pressures));
  }

  // A page is either a map with its content or a bare array [width, height]; anything else gets
  // the default size. Content is appended as background picture, images, text, then strokes, and
  // that is the order of the page's list.
  PageData page(const SaberValue& saber_page, uint64_t number) {
    float w = 1000.0f, h = 1400.0f;
    if (saber_page.is_map()) {
      w = number_or(saber_page, "w", 1000.0f);
      h = number_or(saber_page, "h", 1400.0f);
    } else if (saber_page.is_array()) {
      if (saber_page.items.size() > 0) w = saber_number(&saber_page.items[0]).value_or(1000.0);
      if (saber_page.items.size() > 1) h = saber_number(&saber_page.items[1]).value_or(1400.0);
    }
    // Keeps zero or negative sizes away from fit_page.
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
    const PageFrame f = fit_page(w, h);
    PageData out;
    out.format_version = 9;
    out.id = number + 1;
    out.background = background;
    // The size is written only when it differs from 2100 x 2970, so a page without one has that
    // size.
    if (!(f.width == 2100.0f && f.height == 2970.0f)) out.size = PageSize{f.width, f.height};
    // For an array page all lookups go to this empty value and find nothing, so its content can
    // come only from the document's own lists.
    const SaberValue empty;
    const SaberValue& map = saber_page.is_map() ? saber_page : empty;
    if (const SaberValue* b = saber_find(map, "b"); b && b->kind != Kind::Null) add_background(out, *b, f, w, h);
    if (const SaberValue* images = find_kind(map, "i", Kind::Array)) {
      for (const SaberValue& image : images->items) add_image(out, image, f);
    }
    // Images may also be listed at the document's top level, each naming its page; they follow the
    // page's own. Strokes are handled the same way below.
    for (const SaberValue* image : saber_page_items(document, 'i', number)) add_image(out, *image, f);
    if (const SaberValue* ops = find_kind(map, "q", Kind::Array)) add_text(out, *ops, f, w);
    if (const SaberValue* strokes = find_kind(map, "s", Kind::Array)) {
      for (const SaberValue& stroke : strokes->items) add_stroke(out, stroke, f);
    }
    for (const SaberValue* stroke : saber_page_items(document, 's', number)) add_stroke(out, *stroke, f);
    return out;
  }
};

}  // namespace

// Returns a pointer into `map`, valid only while that value lives unchanged. With duplicate keys
// the first one wins, and a value that is not a map has no members.
const SaberValue* saber_find(const SaberValue& map, std::string_view key) {
  if (!map.is_map()) return nullptr;
  for (const SaberMember& m : map.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// Rejecting NaN and infinity here spares the callers that test. Integers beyond 2^53 may be
// rounded.
std::optional<double> saber_number(const SaberValue* value) {
  if (!value) return std::nullopt;
  if (value->kind == Kind::Int) return static_cast<double>(value->integer);
  if (value->kind == Kind::Float && std::isfinite(value->real)) return value->real;
  return std::nullopt;
}

// A plain cast of a negative or huge double to an unsigned integer would be undefined behaviour,
// and the number comes straight from the file.
uint64_t saber_index(double number) { return saturating_cast<uint64_t>(number); }

// Gives JSON the same tree as BSON, so the conversion needs to know only one form.
SaberValue saber_document_from_json(const JsonValue& json) {
  SaberValue v;
  switch (json.kind) {
    case JsonKind::Null: break;
    case JsonKind::Bool:
      v.kind = Kind::Bool;
      v.boolean = json.boolean;
      break;
    case JsonKind::Number:
      // The tree holds signed 64-bit integers, so a larger positive number becomes a double in the
      // next branch and loses its lowest digits.
      if (json.number.kind == JsonNumber::Kind::PosInt && json.number.u <= uint64_t{INT64_MAX}) {
        v.kind = Kind::Int;
        v.integer = static_cast<int64_t>(json.number.u);
      } else if (json.number.kind == JsonNumber::Kind::PosInt) {
        v.kind = Kind::Float;
        v.real = static_cast<double>(json.number.u);
      } else if (json.number.kind == JsonNumber::Kind::NegInt) {
        v.kind = Kind::Int;
        v.integer = json.number.i;
      } else {
        v.kind = Kind::Float;
        v.real = json.number.f;
      }
      break;
    case JsonKind::String:
      v.kind = Kind::String;
      v.text = json.string;
      break;
    case JsonKind::Array:
      v.kind = Kind::Array;
      v.items.reserve(json.array.size());
      for (const JsonValue& item : json.array) v.items.push_back(saber_document_from_json(item));
      break;
    case JsonKind::Object:
      v.kind = Kind::Map;
      v.members.reserve(json.object.size());
      for (const JsonMember& m : json.object) v.members.push_back(SaberMember{m.key, saber_document_from_json(m.value)});
      break;
  }
  return v;
}

// Picks the entries of a top-level list that belong to one page, in file order. The pointers lead
// into `document`, which must outlive them.
std::vector<const SaberValue*> saber_page_items(const SaberValue& document, char key, uint64_t page) {
  std::vector<const SaberValue*> out;
  const SaberValue* list = find_kind(document, std::string_view(&key, 1), Kind::Array);
  if (!list) return out;
  for (const SaberValue& item : list->items) {
    const std::optional<double> i = saber_number(saber_find(item, "i"));
    // An entry's own "i" is its page number, counted from 0; an entry without a usable number
    // belongs to the first page.
    if ((i ? saber_index(*i) : 0) == page) out.push_back(&item);
  }
  return out;
}

// An empty source.file marks a notebook from an archive, whose assets are members named after the
// document: for "note.sbn2", asset 3 is "note.sbn2.3". Otherwise the asset is a file beside the
// notebook, named the same way, and then the embedded list.
std::optional<std::string> saber_asset(const SaberAssetSource& source, uint64_t index) {
  if (source.file.empty()) {
    auto it = source.members.find(source.document_member + "." + std::to_string(index));
    if (it == source.members.end()) return std::nullopt;
    return it->second;
  }
  fs::path beside = source.file;
  // `+=` appends to the file name itself, where `/=` would start a new path component.
  beside += "." + std::to_string(index);
  // A read error is not reported, since a missing file is normal for a notebook with embedded
  // assets. A readable file beside the notebook wins over the embedded copy.
  if (Result<std::string, IoError> bytes = read_regular_file(beside, kSaberSizeLimit)) return std::move(*bytes);
  if (index < source.embedded.size()) return source.embedded[index];
  return std::nullopt;
}

Result<std::map<std::string, std::string>, std::string> read_zip_members(std::string_view bytes) {
  Result<ZipArchive, std::string> zip = open_zip(bytes);
  if (!zip) return make_error(saber_damaged_error());
  zip->member_cap = kSaberSizeLimit;
  zip->total_cap = kSaberSizeLimit;
  // The declared sizes and methods are checked for every member before anything is unpacked.
  uint64_t declared = 0;
  for (const ZipEntry& e : zip->entries) {
    declared += e.unpacked;
    // Methods 0 and 8 are ZIP's stored and deflated. The running sum limits all members together,
    // not each by itself.
    if (declared > kSaberSizeLimit || (e.method != 0 && e.method != 8)) return make_error(saber_damaged_error());
  }
  std::map<std::string, std::string> members;
  for (const ZipEntry& e : zip->entries) {
    Result<std::string, std::string> member = read_zip_entry(*zip, e);
    if (!member) return make_error(saber_damaged_error());
    // Names are made valid UTF-8 for use as keys; should two entries end up with the same name,
    // the later one replaces the earlier.
    members[utf8_lossy(e.name)] = std::move(*member);
  }
  return members;
}

// Archives are recognised first, then BSON is tried, then JSON. Only the last two set assets.file,
// and that choice decides where saber_asset looks, so `path` must not be empty for them.
Result<SaberFile, std::string> parse_saber_bytes(std::string_view bytes, const fs::path& path) {
  SaberFile out;
  if (is_zip(bytes)) {
    Result<std::map<std::string, std::string>, std::string> members = read_zip_members(bytes);
    if (!members) return make_error(std::move(members).error());
    // The map is sorted by name, so with several .sbn2 members the first in byte order is taken.
    auto doc = std::find_if(members->begin(), members->end(), [](const auto& m) {
      return m.first.size() >= 5 && std::string_view(m.first).substr(m.first.size() - 5) == ".sbn2";
    });
    if (doc == members->end()) return make_error(not_saber_error());
    size_t pos = 0;
    std::optional<SaberValue> tree = read_bson_document(doc->second, pos, 0);
    if (!tree) return make_error(not_saber_error());
    out.document = std::move(*tree);
    out.assets.document_member = doc->first;
    out.assets.members = std::move(*members);
    return out;
  }
  size_t pos = 0;
  if (std::optional<SaberValue> tree = read_bson_document(bytes, pos, 0)) {
    out.document = std::move(*tree);
  } else if (Result<JsonValue, JsonError> json = parse_json_value(bytes)) {
    out.document = saber_document_from_json(*json);
    // Only JSON documents get an embedded list; for BSON it stays empty.
    out.assets.embedded = embedded_assets(out.document);
  } else {
    return make_error(not_saber_error());
  }
  out.assets.file = path;
  return out;
}

Result<SaberFile, std::string> open_saber_file(const fs::path& path) {
  struct stat st{};
  // Checking the size first gives a clear message of its own. If stat fails, the read below
  // reports the error, and its limit still holds if the file grows in between.
  if (::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kSaberSizeLimit) {
    return make_error(std::string(tr("Die Datei ist zu groß")));
  }
  Result<std::string, IoError> bytes = read_regular_file(path, kSaberSizeLimit);
  if (!bytes) return make_error(bytes.error().display());
  return parse_saber_bytes(*bytes, path);
}

// Reads points given as maps or as packed bytes. Unreadable points and those with a non-finite
// coordinate are left out, so the result may be shorter than the input; a missing pressure stays
// none.
std::vector<SaberPoint> saber_points(const SaberValue& points, Vec2 offset) {
  std::vector<SaberPoint> out;
  if (!points.is_array()) return out;
  out.reserve(points.items.size());
  for (const SaberValue& item : points.items) {
    SaberPoint p;
    if (item.is_map()) {
      const std::optional<double> x = saber_number(saber_find(item, "x"));
      const std::optional<double> y = saber_number(saber_find(item, "y"));
      if (!x || !y) continue;
      p.position = Vec2{static_cast<float>(*x), static_cast<float>(*y)};
      if (const std::optional<double> pr = saber_number(saber_find(item, "p"))) p.pressure = static_cast<float>(*pr);
    } else if (item.kind == Kind::Bytes && item.text.size() >= 8) {
      float f[3] = {0.0f, 0.0f, 0.0f};
      // Packed points hold 32-bit floats: x and y in 8 bytes, with the pressure as a third from 12
      // bytes on. Bytes beyond these are ignored.
      const size_t n = item.text.size() >= 12 ? 3 : 2;
      for (size_t k = 0; k < n; ++k) {
        uint32_t bits = 0;
        // Assembles the float from little-endian bytes whatever the host's byte order: 00 00 80 3F
        // gives 0x3F800000, which is 1.0. Going through uint8_t prevents sign extension of bytes
        // from 0x80 up.
        for (size_t b = 0; b < 4; ++b) bits |= uint32_t{static_cast<uint8_t>(item.text[k * 4 + b])} << (8 * b);
        std::memcpy(&f[k], &bits, sizeof bits);
      }
      p.position = Vec2{f[0], f[1]};
      if (n == 3) p.pressure = f[2];
    } else {
      continue;
    }
    if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y)) continue;
    p.position.x += offset.x;
    p.position.y += offset.y;
    out.push_back(p);
  }
  return out;
}

// Fetches the picture's bytes, stores them as an asset and returns its name, or none on any
// failure. A numeric "a" takes precedence, and if that asset is missing, inline bytes in "b" are
// not tried.
std::optional<std::string> store_saber_image(const SaberValue& value, const SaberAssetSource& source,
                                             const fs::path& assets, const std::array<Vec2, 4>& corners) {
  if (!value.is_map()) return std::nullopt;
  std::optional<std::string> bytes;
  if (const std::optional<double> a = saber_number(saber_find(value, "a"))) {
    bytes = saber_asset(source, saber_index(*a));
  } else if (const SaberValue* b = saber_find(value, "b")) {
    if (b->kind == Kind::String || b->kind == Kind::Bytes) {
      bytes = b->text;
    } else if (b->is_array()) {
      bytes.emplace();
      for (const SaberValue& item : b->items) {
        if (const std::optional<double> n = saber_number(&item)) {
          const int64_t v = item.kind == Kind::Int ? item.integer : saturating_cast<int64_t>(*n);
          // One number stands for one byte, of which the low 8 bits are kept: 255 and -1 both give
          // 0xFF. Items that are not numbers are dropped.
          bytes->push_back(static_cast<char>(static_cast<uint8_t>(v)));
        }
      }
    }
  }
  if (!bytes) return std::nullopt;
  if (string_is(saber_find(value, "e"), ".svg")) {
    if (!is_valid_utf8(*bytes)) return std::nullopt;
    // An SVG is rendered for the size it has on the page, taken from the top and left sides of its
    // corners, and is then stored as a PNG.
    const std::optional<SvgPicture> pic =
        render_svg_picture(*bytes, distance(corners[0], corners[1]), distance(corners[0], corners[3]));
    if (!pic) return std::nullopt;
    auto stored = store_rgba_as_png(assets, pic->width, pic->height, pic->rgba);
    if (!stored) return std::nullopt;
    return std::move(stored->name);
  }
  auto stored = import_picture(assets, *bytes);
  if (!stored) return std::nullopt;
  return std::move(stored->name);
}

ConvertedPages convert_saber_pages(const SaberValue& document, const SaberAssetSource& source, const fs::path& assets,
                                   const TextLayouter& layouter) {
  // The fields are set by position, so this list must follow their order in the struct. The last
  // three values are next_id, skipped and skipped_pictures; the PDF cache starts empty.
  SaberConversion c{document, source, assets, layouter, pattern_background(document), number_or(document, "l", 40.0f),
                    1, 0, {}};
  ConvertedPages out;
  const SaberValue* pages = find_kind(document, "z", Kind::Array);
  if (pages && !pages->items.empty()) {
    out.pages.reserve(pages->items.size());
    // Cancelling is checked before each page, so a cancelled run returns just the pages finished
    // so far.
    for (size_t n = 0; n < pages->items.size() && !import_cancelled(); ++n) out.pages.push_back(c.page(pages->items[n], n));
  } else {
    // A document without pages still yields one page of default size, and top-level images and
    // strokes for page 0 land on it.
    SaberValue empty;
    empty.kind = Kind::Map;
    out.pages.push_back(c.page(empty, 0));
  }
  out.next_stroke_id = c.next_id;
  out.skipped = c.skipped;
  out.skipped_kinds[static_cast<size_t>(SkippedKind::Picture)] = c.skipped_pictures;
  return out;
}

Result<ImportedNotebook, std::string> import_saber(const fs::path& root, std::string_view title, const fs::path& path,
                                                   const TextLayouter& layouter) {
  Result<SaberFile, std::string> file = open_saber_file(path);
  if (!file) return make_error(std::move(file).error());
  // A file can parse and still not be a map, for example JSON with an array at the top; that is
  // reported as an outdated format.
  if (!file->document.is_map()) {
    return make_error(std::string(tr("Saber-Datei zu alt: bitte in einem aktuellen Saber öffnen und neu speichern")));
  }
  // The lambda borrows `file` and `layouter` by reference, so it is valid only during this call.
  return finish_import(root, title, layouter, [&](const fs::path& assets) -> Result<ConvertedPages, std::string> {
    return convert_saber_pages(file->document, file->assets, assets, layouter);
  });
}

}  // namespace tavrin
