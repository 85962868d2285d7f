// The parsed text faces: stb_truetype's read-only records over the embedded font bytes, plus
// the kerning subtables sorted once for binary search.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "media/builtin_faces.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace tavrin {

// info points into the font bytes rather than copying them, so those must outlive this record. The
// kerning subtables keep their order in the file, which kerning relies on.
struct FaceTables {
  stbtt_fontinfo info{};
  std::vector<std::vector<std::pair<uint32_t, int16_t>>> kern_subtables;
};

namespace {

// Font files store numbers high byte first. There is no bounds check, so callers test the range
// beforehand.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Horizontal format-0 subtables of a version-0 'kern' table, each sorted by its pair key.
std::vector<std::vector<std::pair<uint32_t, int16_t>>> read_kern(const uint8_t* data, size_t size,
                                                                 uint32_t offset) {
  std::vector<std::vector<std::pair<uint32_t, int16_t>>> out;
  // An offset of 0 means the font has no such table; the empty list then makes kerning return 0
  // for every pair.
  if (offset == 0 || offset + 4 > size || be16(data + offset) != 0) return out;
  const uint16_t count = be16(data + offset + 2);
  size_t at = offset + 4;
  for (uint16_t t = 0; t < count && at + 6 <= size; ++t) {
    const uint16_t length = be16(data + at + 2);
    const uint16_t coverage = be16(data + at + 4);
    // Bit 0 marks horizontal kerning, bit 2 shifts across the line, and the high byte is the
    // format: 0x0001 is accepted, 0x0005 is not.
    const bool horizontal_format0 = (coverage & 0x1) != 0 && (coverage >> 8) == 0 && (coverage & 0x4) == 0;
    if (horizontal_format0 && at + 14 <= size) {
      const uint16_t pairs = be16(data + at + 6);
      std::vector<std::pair<uint32_t, int16_t>> table;
      table.reserve(pairs);
      // Pairs of 6 bytes follow 14 bytes of headers, so the third starts at at + 26. A count
      // larger than the data holds is cut at the end of the file.
      for (size_t i = 0; i < pairs && at + 14 + i * 6 + 6 <= size; ++i) {
        const uint8_t* p = data + at + 14 + i * 6;
        // Left glyph 36 and right glyph 57 give the key 36 * 65536 + 57 = 2359353, the same
        // packing that kerning searches for.
        table.emplace_back(uint32_t{be16(p)} << 16 | be16(p + 2), static_cast<int16_t>(be16(p + 4)));
      }
      std::sort(table.begin(), table.end());
      out.push_back(std::move(table));
    }
    // A length of 0 would read the same subtable again.
    if (length == 0) break;
    at += length;
  }
  return out;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "[Grafik-Fehler] Eingebaute Schrift: %s\n", what);
  std::abort();
}

}  // namespace

std::optional<ParsedFace> parse_face(std::span<const uint8_t> bytes, int index) {
  // stb_truetype works with int offsets, which sets the upper size limit.
  if (bytes.empty() || bytes.size() > INT32_MAX) return std::nullopt;
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), index);
  auto tables = std::make_unique<FaceTables>();
  if (offset < 0 || !stbtt_InitFont(&tables->info, bytes.data(), offset)) return std::nullopt;
  // Covers the two bytes at offset 18 of the head table, read below.
  if (tables->info.head == 0 || tables->info.head + 20 > bytes.size()) return std::nullopt;
  const uint8_t* data = bytes.data();
  ParsedFace face;
  face.units_per_em = be16(data + tables->info.head + 18);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&tables->info, &asc, &desc, &gap);
  // The typographic values when the font asks for them (USE_TYPO_METRICS in fsSelection).
  const uint32_t os2 = stbtt__find_table(const_cast<uint8_t*>(data), static_cast<uint32_t>(offset), "OS/2");
  if (os2 != 0 && os2 + 64 <= bytes.size() && (be16(data + os2 + 62) & 0x80) != 0) {
    stbtt_GetFontVMetricsOS2(&tables->info, &asc, &desc, &gap);
  }
  face.ascender = asc;
  face.descender = desc;
  face.line_gap = gap;
  tables->kern_subtables = read_kern(data, bytes.size(), static_cast<uint32_t>(tables->info.kern));
  // Converting font units to pixels divides by this value, so 0 is refused.
  if (face.units_per_em <= 0) return std::nullopt;
  // Releasing comes after the last check; until then the unique_ptr frees the tables on each early
  // return.
  face.tables = tables.release();  // lives as long as the process
  return face;
}

namespace {

// A built-in face that cannot be read ends the process, whereas parse_face only reports nothing to
// its caller.
ParsedFace parse(FontFamily family) {
  const std::span<const uint8_t> bytes = font_for_family(family);
  if (bytes.empty()) fail("keine Schriftdatei");
  std::optional<ParsedFace> face = parse_face(bytes, 0);
  if (!face) fail("nicht lesbar");
  // parse_face does not know the family and leaves it at Sans.
  face->family = family;
  return *face;
}

std::atomic<int> g_parses[2];

// Threads arriving during the parse wait in call_once, then share the finished face. The object is
// never deleted, so references stay valid even during shutdown. Every family but Mono uses slot 0,
// a mapping the parse counter must share.
const ParsedFace& face_slot(FontFamily family) {
  static std::once_flag once[2];
  static ParsedFace* faces[2] = {nullptr, nullptr};
  const int i = family == FontFamily::Mono ? 1 : 0;
  std::call_once(once[i], [&] {
    faces[i] = new ParsedFace(parse(family));
    g_parses[i].fetch_add(1);
  });
  return *faces[i];
}

}  // namespace

std::span<const uint8_t> font_for_family(FontFamily family) {
  return builtin_face_bytes(family == FontFamily::Mono ? BuiltinFace::Mono : BuiltinFace::Sans);
}

const ParsedFace& ensure_builtin_face(FontFamily family) { return face_slot(family); }

int builtin_face_parse_count(FontFamily family) { return g_parses[family == FontFamily::Mono ? 1 : 0].load(); }

// Like the other member functions, this needs a face from parse_face; a default-constructed one
// has null tables.
uint16_t ParsedFace::glyph_index(char32_t ch) const {
  return static_cast<uint16_t>(stbtt_FindGlyphIndex(&tables->info, static_cast<int>(ch)));
}

int ParsedFace::advance(uint16_t glyph) const {
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&tables->info, glyph, &adv, &lsb);
  return adv;
}

int ParsedFace::kerning(uint16_t left, uint16_t right) const {
  const uint32_t key = uint32_t{left} << 16 | right;
  for (const auto& table : tables->kern_subtables) {
    // Pairing the key with the smallest value makes the search land on the first entry of that
    // key, whatever its kerning value.
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<uint32_t, int16_t>{key, INT16_MIN});
    if (it != table.end() && it->first == key) return it->second;
  }
  return 0;
}

GlyphBounds ParsedFace::bounds(uint16_t glyph) const {
  GlyphBounds b;
  if (stbtt_IsGlyphEmpty(&tables->info, glyph)) return b;
  if (stbtt_GetGlyphBox(&tables->info, glyph, &b.x_min, &b.y_min, &b.x_max, &b.y_max)) b.has_outline = true;
  return b;
}

ParsedFace::Bitmap ParsedFace::rasterise(uint16_t glyph, float sx, float sy, float fx, float fy) const {
  Bitmap out;
  if (stbtt_IsGlyphEmpty(&tables->info, glyph)) return out;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&tables->info, glyph, sx, sy, fx, fy, &x0, &y0, &x1, &y1);
  // Bitmap rows run downwards, so top is negative for a glyph that rises above the baseline.
  out.left = x0;
  out.top = y0;
  out.width = std::max(x1 - x0, 0);
  out.height = std::max(y1 - y0, 0);
  if (out.width == 0 || out.height == 0) return out;
  out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
  // The stride equals the width, so rows follow each other without padding.
  stbtt_MakeGlyphBitmapSubpixel(&tables->info, out.coverage.data(), out.width, out.height, out.width, sx, sy, fx, fy,
                                glyph);
  return out;
}

std::vector<OutlineStep> ParsedFace::outline(uint16_t glyph) const {
  std::vector<OutlineStep> out;
  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(&tables->info, glyph, &v);
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    OutlineStep step;
    switch (v[i].type) {
      case STBTT_vmove: step.kind = OutlineStep::Kind::Move; break;
      case STBTT_vline: step.kind = OutlineStep::Kind::Line; break;
      case STBTT_vcurve: step.kind = OutlineStep::Kind::Quad; break;
      // Cubic curves come from CFF outlines; TrueType ones use quadratic curves.
      default: step.kind = OutlineStep::Kind::Cubic; break;
    }
    step.x = v[i].x;
    step.y = v[i].y;
    step.cx = v[i].cx;
    step.cy = v[i].cy;
    step.cx1 = v[i].cx1;
    step.cy1 = v[i].cy1;
    out.push_back(step);
  }
  // stb_truetype allocated the vertices, so they are released here once the steps are copied.
  stbtt_FreeShape(&tables->info, v);
  return out;
}

}  // namespace tavrin
