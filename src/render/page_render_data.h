// What the canvas puts on the GPU for a page, worked out without a GPU: the paper, pattern and
// clear colours, the grouping of a page's stroke vertices into vertex buffers, the textured
// quads of the PDF page, pictures and text boxes with their texture keys, and the cache key of
// a neighbour page. The GL side (gpu/page_resources.h) only carries these decisions out.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_layout.h"
#include "model/page.h"
#include "model/page_records.h"
#include "render/render_vertices.h"

namespace tavrin {

// --- Colours -------------------------------------------------------------------------------

inline constexpr uint8_t kPaperColourCount = 5;    // white, cream, pink, dark grey, black
inline constexpr uint8_t kPatternColourCount = 5;  // light, medium, strong, blue, green

// The paper colour (linear RGB, alpha 1) of a paper index; indices past the table count as black.
Rgba paper_colour_rgba(uint8_t paper);

// The pattern colour (linear RGB, alpha 1) for a paper and a pattern colour index; indices past
// the tables count as their last entry.
Rgba pattern_colour_rgba(uint8_t paper, uint8_t pattern);

// The colour around the pages, written as it is into the non-sRGB target.
std::array<float, 4> canvas_clear_colour(uint8_t paper);

// --- Stroke vertex buffers -----------------------------------------------------------------

using VertexRange = std::array<uint32_t, 2>;  // first, end

// A run of consecutive strokes that goes into one vertex buffer: vertices first .. end of the
// page's list, and each stroke's range relative to `first`.
struct StrokeChunk {
  uint32_t first = 0;
  uint32_t end = 0;
  std::vector<VertexRange> ranges;
  uint32_t vertex_count() const { return end - first; }
  friend bool operator==(const StrokeChunk&, const StrokeChunk&) = default;
};

// Groups the strokes, in order, into chunks of at most `max_vertices` vertices each. A stroke
// joins the current chunk when its vertices follow the chunk's directly and the chunk stays
// within the limit; otherwise it starts a new one. Skipped: empty or reversed ranges, ranges
// longer than the limit, and ranges reaching past `vertex_count` (which would otherwise leave a
// reused buffer drawing what it held before). `out` keeps its storage between calls.
void plan_stroke_chunks(uint32_t vertex_count, std::span<const VertexRange> ranges, uint64_t max_vertices,
                        std::vector<StrokeChunk>& out);

// The vertex capacity of a new stroke buffer for n vertices: n, or with `grow` a quarter more
// than the need (room for the strokes drawn next), the room at most kMaxStrokeBufferRoom, and
// at least 65536 in all, bounded by the device limit (never below n). A buffer that runs full
// is made again from the page.
uint64_t stroke_buffer_capacity(uint64_t n, bool grow, uint64_t max_vertices);

inline constexpr uint64_t kMinGrownStrokeBuffer = 65536;  // vertices
// The room a grown buffer keeps for strokes drawn next: about four hundred handwritten strokes.
// Software renderers clear and fault in a buffer's whole store when it is made, so the room is
// not a quarter of any page; but a buffer that runs full makes the page again (seconds on a
// dense page), so it does not run full every hundred strokes either.
inline constexpr uint64_t kMaxStrokeBufferRoom = 1048576;  // vertices

// The room (vertices) a grown buffer keeps beyond its n vertices: a quarter of n, at least
// `least`, at most kMaxStrokeBufferRoom (or `least` when that is more).
uint64_t stroke_buffer_room(uint64_t n, uint64_t least);

// A page of more stroke vertices than this (about 48 MiB of them) keeps on the GPU only the
// levels of detail its zoom draws, from `zoom_level` on coarser; the exact strips and the finer
// levels are made again from the strokes' records when zooming in asks for them. A lighter page
// keeps them all, so that turning away from it reads its vertices back instead of making them.
inline constexpr uint64_t kCoarseOnlyStrokeVertices = 1ull << 21;

// The finest level of detail the stroke buffers of a page of `vertex_count` vertices hold, when
// its zoom draws `zoom_level`: 0 (the exact strips, and every level) up to `coarse_only_from`
// vertices, `zoom_level` above.
uint32_t finest_held_level(uint64_t vertex_count, uint32_t zoom_level,
                           uint64_t coarse_only_from = kCoarseOnlyStrokeVertices);

// --- Textured quads ------------------------------------------------------------------------

// A picture, text box or PDF page on a page. `key` names the texture; corners in page units in
// the order first, second, third, fourth (for upright content: top-left, top-right,
// bottom-right, bottom-left).
struct TexturedQuad {
  std::string key;
  std::array<Vec2, 4> corners{};
  friend bool operator==(const TexturedQuad&, const TexturedQuad&) = default;
};

// A text box waiting to be rasterised. `colour` is after the dark-paper lift. A box that lays
// out beyond what can be drawn (text_box_drawable) is a placeholder: a plain grey texture.
struct TextTextureRequest {
  std::string key;
  std::string content;
  FontFamily font = FontFamily::Sans;
  float size = 0.0f;
  float wrap_width = 0.0f;
  Rgba colour{};
  float scale = 1.0f;
  bool placeholder = false;
  friend bool operator==(const TextTextureRequest&, const TextTextureRequest&) = default;
};

using TextRequests = std::map<std::string, TextTextureRequest>;

// What the quads of a page depend on besides the page.
struct QuadContext {
  uint8_t paper_colour = 0;
  bool adapt_ink_colors = false;
  bool skip_editing = false;  // leave out the text box being edited
  uint64_t editing_id = 0;
  // Lays out text boxes; without one, text boxes give no quads and no requests.
  const TextLayouter* layouter = nullptr;
};

// "{asset}#{page}": the key of a PDF page rendered at the standard size.
std::string pdf_page_key(const PdfBackground& pdf);
std::string pdf_page_key(std::string_view asset, uint64_t page);
// A texture key with a rendition size: "{key}@{size}".
std::string sized_texture_key(std::string_view key, uint32_t size);

// "text:" and 16 hexadecimal digits of a 64-bit FNV-1a hash of what the box shows.
std::string text_texture_key(const TextBox& box, const Rgba& lifted_colour);

// The quads of a page in drawing order: the PDF page (scaled to fit, centred horizontally, at
// the top), then in stroke order each picture and text box with at least four points. Text
// boxes not yet in `requests` are added there.
std::vector<TexturedQuad> page_quads(const Page& page, const QuadContext& ctx, TextRequests& requests);

// How many of the quads are text boxes shown as placeholders.
size_t placeholder_text_quads(std::span<const TexturedQuad> quads, const TextRequests& requests);

// The picture lists of the image layer: list 0 is the current page, list i + 1 the i-th
// neighbour. List 0 always exists.
struct PictureLists {
  std::vector<std::vector<TexturedQuad>> layers = std::vector<std::vector<TexturedQuad>>(1);
  bool hires_pdf = false;        // PDF pages are keyed with the high-resolution rendition
  uint32_t hires_pdf_size = 0;   // the rendition size put into those keys
  bool pictures_changed = false; // the picture vertex buffer must be rebuilt before drawing
};

// The cache key of a quad: a PDF page ("#" in the name) gets "@{size}" while hires_pdf is set.
std::string texture_key(const PictureLists& lists, std::string_view name);

// The cache key of the first quad whose texture is not in `textures` (any map with contains()).
template <typename Map>
std::optional<std::string> find_missing_texture(const PictureLists& lists, const Map& textures,
                                                std::span<const TexturedQuad> quads) {
  for (const TexturedQuad& q : quads) {
    std::string key = texture_key(lists, q.key);
    if (!textures.contains(key)) return key;
  }
  return std::nullopt;
}

template <typename Map>
bool any_texture_missing(const PictureLists& lists, const Map& textures, std::span<const TexturedQuad> quads) {
  return find_missing_texture(lists, textures, quads).has_value();
}

// Six vertices per quad, every list in order: (first, uv 0 0), (second, 1 0), (fourth, 0 1),
// (fourth, 0 1), (second, 1 0), (third, 1 1). Quad k starts at vertex 6 k.
std::vector<ImageVertex> picture_quad_vertices(const std::vector<std::vector<TexturedQuad>>& layers);

// The number of quads in lists 0 .. k − 1: where list k starts in the picture stream, in quads.
size_t quads_before(const std::vector<std::vector<TexturedQuad>>& layers, size_t k);

// Replaces list 0 with the quads unless they are equal; says whether it changed (and then sets
// pictures_changed).
bool replace_current_quads(PictureLists& lists, std::vector<TexturedQuad> quads);

// Replaces lists 1 ... with the neighbours' lists unless there is exactly one equal list per
// neighbour already; says whether it changed (and then sets pictures_changed).
bool replace_neighbour_quads(PictureLists& lists, std::vector<std::vector<TexturedQuad>> quads);

// --- Neighbour pages -----------------------------------------------------------------------

// What a neighbour page's GPU record was built from; an equal key means the record is reusable.
// Page ids repeat across notebooks (each counts from 1), so the key names the notebook too.
struct NeighbourKey {
  uint64_t notebook = 0;  // the canvas's number for the notebook the page belongs to
  bool has_strokes = false;
  uint64_t last_stroke_id = 0;  // 0 without strokes
  uint64_t page_id = 0;
  PageSize size{};
  uint64_t vertex_count = 0;
  uint64_t stroke_count = 0;
  uint64_t revision = 0;
  uint8_t background = 0;
  uint8_t paper_colour = 0;
  uint8_t pattern_colour = 0;
  friend bool operator==(const NeighbourKey&, const NeighbourKey&) = default;
};

NeighbourKey neighbour_key(const Page& page, uint64_t notebook, uint8_t paper_colour, uint8_t pattern_colour);

}  // namespace tavrin
