/*
 * Turns page and stroke data into plain values for drawing: colours, chunks of vertex ranges,
 * buffer sizes, texture keys and textured quads. page_quads builds one page's quads and collects
 * the text rasters they need, sharing a key between the two. The replace functions store such
 * quads in PictureLists, where layer 0 is the current page and the later layers are its
 * neighbours, and raise pictures_changed only on a real difference. picture_quad_vertices then
 * flattens the layers in that order, which quads_before relies on for its offsets.
 */
#include "render/page_render_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/background.h"
#include "base/floats.h"

namespace tavrin {

namespace {

// Indexed by paper number; the functions below test for 3 and 4 directly, so the order must stay.
constexpr Rgba kPaper[kPaperColourCount] = {
    {1.0f, 1.0f, 1.0f, 1.0f},          // white
    {0.965f, 0.913f, 0.791f, 1.0f},    // cream
    {0.973f, 0.807f, 0.863f, 1.0f},    // pink
    {0.024f, 0.024f, 0.027f, 1.0f},    // dark grey
    {0.0f, 0.0f, 0.0f, 1.0f},          // black
};

// Light patterns of the three light papers; medium and strong are these scaled.
constexpr Rgba kLightPattern[3] = {
    {0.88f, 0.88f, 0.88f, 1.0f},
    {0.78f, 0.72f, 0.60f, 1.0f},
    {0.855f, 0.591f, 0.672f, 1.0f},
};
constexpr Rgba kBluePattern{0.35f, 0.55f, 0.95f, 1.0f};
constexpr Rgba kGreenPattern{0.32f, 0.72f, 0.38f, 1.0f};

// Dark papers: light, medium, strong, blue, green.
constexpr Rgba kDarkGreyPattern[kPatternColourCount] = {
    {0.064f, 0.064f, 0.074f, 1.0f}, {0.16f, 0.16f, 0.17f, 1.0f}, {0.32f, 0.32f, 0.34f, 1.0f},
    {0.06f, 0.14f, 0.42f, 1.0f},    {0.05f, 0.22f, 0.09f, 1.0f},
};
constexpr Rgba kBlackPattern[kPatternColourCount] = {
    {0.04f, 0.04f, 0.045f, 1.0f}, {0.16f, 0.16f, 0.17f, 1.0f}, {0.32f, 0.32f, 0.34f, 1.0f},
    {0.06f, 0.14f, 0.42f, 1.0f},  {0.05f, 0.22f, 0.09f, 1.0f},
};

constexpr std::array<float, 4> kLightClear{0.43662703f, 0.43662703f, 0.4613561f, 1.0f};
constexpr std::array<float, 4> kDarkGreyClear{0.05070872f, 0.05070872f, 0.061008535f, 1.0f};
constexpr std::array<float, 4> kBlackClear{0.18974826f, 0.18974826f, 0.20598415f, 1.0f};

// Alpha stays 1 so that a stronger pattern gets darker, not more transparent.
Rgba scaled(const Rgba& c, float f) { return {c[0] * f, c[1] * f, c[2] * f, 1.0f}; }

// FNV-1a, 64 bits.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ull;
    }
  }
  // Hashes the bit pattern, so 0.0 and -0.0 give different results.
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bytes(&bits, sizeof bits);
  }
};

// The stroke must have at least four points; page_quads checks this before calling.
std::array<Vec2, 4> first_four_corners(const Stroke& s) {
  return {Vec2{s.points[0].x, s.points[0].y}, Vec2{s.points[1].x, s.points[1].y},
          Vec2{s.points[2].x, s.points[2].y}, Vec2{s.points[3].x, s.points[3].y}};
}

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Fits the PDF page inside the page without distortion, centred across and aligned to the top. A
// 500 x 1000 PDF on a 1000 x 1000 page gets c = min(2, 1) = 1 and spans x from 250 to 750. Sizes
// below 1 count as 1, which keeps the divisions finite.
TexturedQuad pdf_quad(const PdfBackground& pdf, PageSize page) {
  const float w = fmax_nan(pdf.width_pt, 1.0f);
  const float h = fmax_nan(pdf.height_pt, 1.0f);
  const float c = fmin_nan(page[0] / w, page[1] / h);
  const float x0 = (page[0] - c * w) / 2.0f;
  const float x1 = x0 + c * w;
  const float y1 = c * h;
  return TexturedQuad{pdf_page_key(pdf), {Vec2{x0, 0.0f}, Vec2{x1, 0.0f}, Vec2{x1, y1}, Vec2{x0, y1}}};
}

}  // namespace

// A number past the table falls back to its last entry.
Rgba paper_colour_rgba(uint8_t paper) { return kPaper[std::min<uint8_t>(paper, kPaperColourCount - 1)]; }

Rgba pattern_colour_rgba(uint8_t paper, uint8_t pattern) {
  paper = std::min<uint8_t>(paper, kPaperColourCount - 1);
  pattern = std::min<uint8_t>(pattern, kPatternColourCount - 1);
  if (paper == 3) return kDarkGreyPattern[pattern];
  if (paper == 4) return kBlackPattern[pattern];
  // Papers 3 and 4 have returned above, so the index fits the three light entries. On white, 0.88
  // becomes about 0.55 for pattern 1 and 0.25 for pattern 2.
  const Rgba& light = kLightPattern[paper];
  switch (pattern) {
    case 0: return light;
    case 1: return scaled(light, 0.62f);
    case 2: return scaled(light, 0.28f);
    case 3: return kBluePattern;
    default: return kGreenPattern;
  }
}

std::array<float, 4> canvas_clear_colour(uint8_t paper) {
  if (paper == 3) return kDarkGreyClear;
  if (paper >= 4) return kBlackClear;
  return kLightClear;
}

// Joins ranges that follow each other without a gap into chunks of at most max_vertices, with each
// range rewritten relative to its chunk's start. With a limit of 100, {0,40}, {40,90}, {90,120}
// give a chunk 0 to 90 and a second one 90 to 120 holding {0,30}.
void plan_stroke_chunks(uint32_t vertex_count, std::span<const VertexRange> ranges, uint64_t max_vertices,
                        std::vector<StrokeChunk>& out) {
  size_t used = 0;  // chunks of `out` in use; the rest keep their storage for the next call
  StrokeChunk* current = nullptr;
  for (const VertexRange& r : ranges) {
    const uint32_t first = r[0];
    const uint32_t end = r[1];
    // Skips empty or reversed ranges, those too long for one chunk and those past the vertex list.
    // The order test comes first because end - first is unsigned.
    if (end <= first || end - first > max_vertices || end > vertex_count) continue;
    if (current != nullptr && current->end == first && end - current->first <= max_vertices) {
      current->end = end;
      current->ranges.push_back({first - current->first, end - current->first});
      continue;
    }
    if (used == out.size()) out.emplace_back();
    // Taken after emplace_back, which may move the chunks and leave an older pointer dangling.
    current = &out[used++];
    current->first = first;
    current->end = end;
    current->ranges.clear();
    current->ranges.push_back({0, end - first});
  }
  out.resize(used);
}

// A quarter of n up to the cap, but `least` wins even over the cap.
uint64_t stroke_buffer_room(uint64_t n, uint64_t least) {
  return std::max(std::min(n / 4, kMaxStrokeBufferRoom), least);
}

// Without `grow` the size is exact. Otherwise it adds room, rises to the minimum and is cut at
// max_vertices; the outer max keeps the result from falling below n when n itself is above that
// limit.
uint64_t stroke_buffer_capacity(uint64_t n, bool grow, uint64_t max_vertices) {
  if (!grow) return n;
  return std::max(n, std::min(std::max(n + stroke_buffer_room(n, 0), kMinGrownStrokeBuffer), max_vertices));
}

// A count equal to the threshold still gets level 0; only a larger one starts at zoom_level.
uint32_t finest_held_level(uint64_t vertex_count, uint32_t zoom_level, uint64_t coarse_only_from) {
  return vertex_count > coarse_only_from ? zoom_level : 0;
}

std::string pdf_page_key(const PdfBackground& pdf) { return pdf_page_key(pdf.asset, pdf.page); }

// The '#' is also how texture_key recognises a PDF page, so the two must agree. Asset "a", page 3
// gives "a#3", and sized_texture_key makes it "a#3@2048" for size 2048.
std::string pdf_page_key(std::string_view asset, uint64_t page) {
  std::string key(asset);
  key += '#';
  key += std::to_string(page);
  return key;
}

std::string sized_texture_key(std::string_view key, uint32_t size) {
  std::string out(key);
  out += '@';
  out += std::to_string(size);
  return out;
}

std::string text_texture_key(const TextBox& box, const Rgba& lifted_colour) {
  Fnv fnv;
  const uint64_t length = box.content.size();
  fnv.bytes(&length, sizeof length);  // so that content and the numbers after it cannot blur
  fnv.bytes(box.content.data(), box.content.size());
  const auto font = static_cast<uint8_t>(box.font);
  fnv.bytes(&font, 1);
  fnv.f32(box.size);
  fnv.f32(box.wrap_width);
  // The colour is the one after lifting, so the same text lifted to another colour gets its own
  // raster.
  for (float c : lifted_colour) fnv.f32(c);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key = "text:";
  // Shifts from 60 down to 0 write 16 digits, leading zeros included, so the keys have equal
  // length.
  for (int shift = 60; shift >= 0; shift -= 4) key.push_back(kHex[(fnv.h >> shift) & 0xF]);
  return key;
}

// The PDF background goes first and the boxes follow in stroke order, so later quads can be drawn
// over earlier ones. Entries already in `requests` are reused, which lets several calls share one
// map and lays out each key once.
std::vector<TexturedQuad> page_quads(const Page& page, const QuadContext& ctx, TextRequests& requests) {
  std::vector<TexturedQuad> quads;
  if (page.pdf_background) quads.push_back(pdf_quad(*page.pdf_background, page.size));
  const bool lift = ctx.paper_colour >= 3 && ctx.adapt_ink_colors;
  for (const Stroke& s : page.strokes) {
    if (s.points.size() < 4 || !s.has_box()) continue;
    const std::array<Vec2, 4> corners = first_four_corners(s);
    if (s.image) {
      quads.push_back(TexturedQuad{*s.image, corners});
      continue;
    }
    // Pictures have been handled above, so only a text box can be left out while it is edited.
    if (ctx.skip_editing && s.id == ctx.editing_id) continue;
    if (ctx.layouter == nullptr) continue;
    // Relies on a box stroke without an image having a text.
    const TextBox& box = *s.text;
    const Rgba colour = lift ? adapt_ink_color(s.color) : s.color;
    std::string key = text_texture_key(box, colour);
    if (!requests.contains(key)) {
      const TextLayoutMetrics layout = ctx.layouter->layout_text_box(box, box.font == FontFamily::Sans);
      const Vec2 extent = text_box_extent(box, layout);
      const float lw = fmax_nan(extent.x, 0.0f);
      const float lh = extent.y;
      // The larger of the two stretches wins, so the raster is not too coarse either way: a box
      // 200 x 60 laid out as 100 x 40 gives max(2, 1.5) = 2.
      float scale = fmax_nan(distance(corners[0], corners[1]) / lw, distance(corners[0], corners[3]) / lh);
      // A box that lays out to nothing has no scale of its own; the raster must stay finite.
      if (!(std::isfinite(scale) && scale > 0.0f)) scale = 1.0f;
      requests.emplace(key, TextTextureRequest{key, box.content, box.font, box.size, box.wrap_width, colour, scale,
                                               !text_box_drawable(box, layout)});
    }
    quads.push_back(TexturedQuad{std::move(key), corners});
  }
  return quads;
}

size_t placeholder_text_quads(std::span<const TexturedQuad> quads, const TextRequests& requests) {
  size_t n = 0;
  for (const TexturedQuad& q : quads) {
    const auto it = requests.find(q.key);
    // Counts quads, not requests: two quads with one placeholder key add 2.
    n += it != requests.end() && it->second.placeholder;
  }
  return n;
}

std::string texture_key(const PictureLists& lists, std::string_view name) {
  if (lists.hires_pdf && name.find('#') != std::string_view::npos) return sized_texture_key(name, lists.hires_pdf_size);
  return std::string(name);
}

// Writes six vertices per quad, as triangles 0-1-3 and 3-1-2 that share the diagonal from corner 1
// to corner 3. Corners must run around the quad from the texture's origin, as pdf_quad orders
// them.
std::vector<ImageVertex> picture_quad_vertices(const std::vector<std::vector<TexturedQuad>>& layers) {
  std::vector<ImageVertex> out;
  for (const auto& list : layers) {
    for (const TexturedQuad& q : list) {
      const auto at = [](Vec2 p, float u, float v) { return ImageVertex{{p.x, p.y}, {u, v}}; };
      out.push_back(at(q.corners[0], 0, 0));
      out.push_back(at(q.corners[1], 1, 0));
      out.push_back(at(q.corners[3], 0, 1));
      out.push_back(at(q.corners[3], 0, 1));
      out.push_back(at(q.corners[1], 1, 0));
      out.push_back(at(q.corners[2], 1, 1));
    }
  }
  return out;
}

// Six times the result is layer k's first vertex in picture_quad_vertices. Layers of 2, 3 and 1
// quads give 5 for k = 2, so vertex 30; a k past the end gives the total.
size_t quads_before(const std::vector<std::vector<TexturedQuad>>& layers, size_t k) {
  size_t n = 0;
  for (size_t i = 0; i < k && i < layers.size(); ++i) n += layers[i].size();
  return n;
}

bool replace_current_quads(PictureLists& lists, std::vector<TexturedQuad> quads) {
  // Layer 0 must exist before it is compared; an empty list given to empty layers then counts as
  // no change.
  if (lists.layers.empty()) lists.layers.emplace_back();
  if (lists.layers[0] == quads) return false;
  lists.layers[0] = std::move(quads);
  lists.pictures_changed = true;
  return true;
}

bool replace_neighbour_quads(PictureLists& lists, std::vector<std::vector<TexturedQuad>> quads) {
  if (lists.layers.empty()) lists.layers.emplace_back();
  // The size test must come first, since std::equal reads quads.size() layers after layer 0.
  if (lists.layers.size() == quads.size() + 1 && std::equal(quads.begin(), quads.end(), lists.layers.begin() + 1)) {
    return false;
  }
  // Drops the old neighbours but leaves the current page's layer in place.
  lists.layers.resize(1);
  for (auto& q : quads) lists.layers.push_back(std::move(q));
  lists.pictures_changed = true;
  return true;
}

// Gathers values that are cheap to read, without walking the strokes, so a key can be made often.
NeighbourKey neighbour_key(const Page& page, uint64_t notebook, uint8_t paper_colour, uint8_t pattern_colour) {
  NeighbourKey k;
  k.notebook = notebook;
  k.has_strokes = !page.strokes.empty();
  // An empty page also gets id 0 here; has_strokes tells it from a page whose last stroke has that
  // id.
  k.last_stroke_id = k.has_strokes ? page.strokes.back().id : 0;
  k.page_id = page.id;
  k.size = page.size;
  k.vertex_count = page.vertex_count;
  k.stroke_count = page.strokes.size();
  k.revision = page.revision;
  k.background = static_cast<uint8_t>(page.background);
  k.paper_colour = paper_colour;
  k.pattern_colour = pattern_colour;
  return k;
}

}  // namespace tavrin
