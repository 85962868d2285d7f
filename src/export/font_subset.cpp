/*
 * Rebuilds a TrueType file so that only chosen glyphs keep their outlines, and derives a name tag
 * from the same glyph set. subset_truetype reads the table directory, marks the glyphs to keep,
 * writes new glyf and loca tables from the marks, and puts the kept tables behind a fresh
 * directory with new checksums. The number of glyphs does not change, so ids stay valid and a
 * dropped glyph is just an empty range in loca.
 */
#include "export/font_subset.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

namespace tavrin {
namespace {

// A read that would pass the end gives 0, so a bad offset in a damaged font yields zeros.
uint16_t be16(std::span<const uint8_t> d, size_t at) {
  return at + 2 <= d.size() ? static_cast<uint16_t>(d[at] << 8 | d[at + 1]) : 0;
}
uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return at + 4 <= d.size() ? static_cast<uint32_t>(be16(d, at)) << 16 | be16(d, at + 2) : 0;
}
void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}

struct Table {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Tables a viewer needs to draw an embedded TrueType CID font.
constexpr std::string_view kKeptTables[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head",
                                            "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};

// The sum of big-endian 32-bit words, wrapping at 32 bits. A short last word is filled up with
// zeros: the bytes 01 02 03 count as 0x01020300.
uint32_t checksum(std::string_view data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < data.size() ? static_cast<uint8_t>(data[i + k]) : 0);
    sum += word;
  }
  return sum;
}

}  // namespace

Result<std::string, std::string> subset_truetype(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs) {
  const uint16_t num_tables = be16(font, 4);
  std::map<std::string, Table> tables;
  for (uint16_t i = 0; i < num_tables; ++i) {
    const size_t rec = 12 + 16 * static_cast<size_t>(i);
    if (rec + 16 > font.size()) return make_error(std::string("font table directory cut off"));
    std::string tag(reinterpret_cast<const char*>(font.data() + rec), 4);
    Table t{be32(font, rec + 8), be32(font, rec + 12)};
    // Added in 64 bits, since two large 32-bit values could wrap round and pass the test.
    if (static_cast<uint64_t>(t.offset) + t.length > font.size()) return make_error("font table " + tag + " cut off");
    tables[tag] = t;
  }
  for (const char* need : {"head", "loca", "glyf", "maxp"}) {
    if (!tables.count(need)) return make_error(std::string("font has no ") + need + " table");
  }
  const Table head = tables["head"], loca = tables["loca"], glyf = tables["glyf"];
  const bool long_loca = be16(font, head.offset + 50) == 1;
  const uint16_t glyph_count = be16(font, tables["maxp"].offset + 4);
  // Start and end of a glyph within glyf. A short loca entry holds half the offset, so 100 means
  // byte 200. An id out of range, or a range that runs backwards or past the table, comes out
  // empty.
  auto glyph_range = [&](uint32_t g) -> std::pair<uint32_t, uint32_t> {
    if (g >= glyph_count) return {0, 0};
    uint32_t a = long_loca ? be32(font, loca.offset + 4 * g) : 2u * be16(font, loca.offset + 2 * g);
    uint32_t b = long_loca ? be32(font, loca.offset + 4 * (g + 1)) : 2u * be16(font, loca.offset + 2 * (g + 1));
    if (b < a || b > glyf.length) return {0, 0};
    return {a, b};
  };

  // The glyphs drawn, glyph 0 and every component of a composite, found breadth first.
  std::vector<bool> keep(glyph_count, false);
  std::vector<uint16_t> todo(glyphs.begin(), glyphs.end());
  todo.push_back(0);
  while (!todo.empty()) {
    const uint16_t g = todo.back();
    todo.pop_back();
    // Passing over glyphs already kept also ends the walk when composites refer to each other in a
    // circle.
    if (g >= glyph_count || keep[g]) continue;
    keep[g] = true;
    auto [a, b] = glyph_range(g);
    // An outline opens with a 10-byte header whose first value is the contour count; a negative
    // count marks a composite, whose components follow.
    if (b - a < 10 || static_cast<int16_t>(be16(font, glyf.offset + a)) >= 0) continue;
    size_t at = glyf.offset + a + 10;
    const size_t end = glyf.offset + b;
    for (int guard = 0; guard < 256 && at + 4 <= end; ++guard) {
      const uint16_t flags = be16(font, at);
      todo.push_back(be16(font, at + 2));
      // The flags tell how long a component record is: arguments of 4 or 2 bytes, then a scale of
      // 2, 4 or 8 bytes or none. Bit 0x0020 says that another component follows.
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  std::string new_glyf, new_loca;
  // loca holds each glyph's start and one more entry for the end, so a dropped glyph, which adds
  // nothing to glyf, has the same start as its successor.
  for (uint32_t g = 0; g < glyph_count; ++g) {
    put32(new_loca, static_cast<uint32_t>(new_glyf.size()));
    if (!keep[g]) continue;
    auto [a, b] = glyph_range(g);
    new_glyf.append(reinterpret_cast<const char*>(font.data() + glyf.offset + a), b - a);
    while (new_glyf.size() % 4) new_glyf.push_back('\0');
  }
  put32(new_loca, static_cast<uint32_t>(new_glyf.size()));

  // The map sorts by tag, the order a font's table directory must have.
  std::map<std::string, std::string> out;
  for (std::string_view tag : kKeptTables) {
    auto it = tables.find(std::string(tag));
    if (it == tables.end()) continue;
    std::string data(reinterpret_cast<const char*>(font.data() + it->second.offset), it->second.length);
    if (tag == "glyf") data = new_glyf;
    if (tag == "loca") data = new_loca;
    if (tag == "head" && data.size() >= 54) {
      data[50] = 0;  // long offsets
      data[51] = 1;
      std::fill(data.begin() + 8, data.begin() + 12, '\0');  // checksum adjustment, set below
    }
    out[std::string(tag)] = std::move(data);
  }

  const uint16_t n = static_cast<uint16_t>(out.size());
  // The directory's search fields: 13 tables give an entry selector of 3, a search range of 128
  // and a remainder of 13 * 16 - 128 = 80.
  uint16_t entry_selector = 0;
  while ((2u << entry_selector) <= n) ++entry_selector;
  const uint16_t search_range = static_cast<uint16_t>(16u << entry_selector);
  std::string file;
  put32(file, 0x00010000);
  put16(file, n);
  put16(file, search_range);
  put16(file, entry_selector);
  put16(file, static_cast<uint16_t>(n * 16 - search_range));
  uint32_t offset = 12 + 16u * n;
  size_t head_at = 0;
  for (const auto& [tag, data] : out) {
    file += tag;
    put32(file, checksum(data));
    put32(file, offset);
    put32(file, static_cast<uint32_t>(data.size()));
    if (tag == "head") head_at = offset;
    // Offsets include the padding to 4 bytes, while the directory records the true length: 54
    // bytes take up 56.
    offset += static_cast<uint32_t>((data.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : out) {
    file += data;
    while (file.size() % 4) file.push_back('\0');
  }
  // Worked out while the field is still zero, so that the whole file sums to 0xB1B0AFBA once it is
  // filled in.
  const uint32_t adjust = 0xB1B0AFBAu - checksum(file);
  for (int k = 0; k < 4; ++k) file[head_at + 8 + k] = static_cast<char>(adjust >> (24 - 8 * k) & 0xFF);
  return file;
}

// A set is walked in ascending order, so equal glyph sets give equal tags.
std::string subset_tag(const std::set<uint16_t>& glyphs) {
  uint32_t h = 2166136261u;
  for (uint16_t g : glyphs) h = (h ^ g) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
    // Three letters have divided h by 26 three times, leaving it small; it is stirred again for
    // the other three.
    if (i == 2) h = h * 2654435761u + 0x9E3779B9u;
  }
  return tag;
}

}  // namespace tavrin
