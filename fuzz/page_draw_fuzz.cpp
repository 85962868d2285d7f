// A page file's records to the frame's draw data, as the canvas works them out before it touches
// the GPU: the page built from its record, its vertices grouped into stroke buffers with their
// levels of detail, the draw plan of its passes, the paper and pattern, the quads of its
// pictures, text boxes and PDF page, and the text boxes' textures. Every stage finishes, within
// the texture limits and the vertices the page holds, and its plan draws each stroke once.
//
// Input: a page file. A hash of its bytes also picks the zoom and the vertex limit of a stroke
// buffer, so that the coarse levels and buffer splits are reached from the same records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/page_file.h"
#include "fuzz_check.h"
#include "geometry/shape_geometry.h"
#include "ink/styled_outline.h"
#include "model/record_build.h"
#include "render/background.h"
#include "render/draw_plan.h"
#include "render/page_render_data.h"
#include "render/stroke_lod.h"
#include "render/text_texture.h"
#include "render/texture_plan.h"
#include "render/view_limits.h"
#include "render/viewport.h"
#include "text/text_layout.h"

using namespace tavrin;

namespace {

constexpr uint64_t kFuzzPageVertices = uint64_t{1} << 20;
constexpr float kZooms[] = {1.0f, 0.25f, 10.0f, 3.0f};
// A small buffer limit splits even a short page into several buffers; the large one is a
// device's ordinary limit.
constexpr uint64_t kBufferLimits[] = {uint64_t{1} << 24, 64, 4096, 1};

struct Buffers {
  std::vector<StrokeChunk> chunks;
  std::vector<std::array<LodStrips, kStrokeLodLevels>> levels;
};

// The stroke buffers of the page as an upload makes them, each chunk with the levels from
// `finest` on; checks that every level keeps one range per stroke within the exact strip's size.
Buffers make_buffers(const Page& page, const std::vector<Vertex>& vertices, uint64_t max_vertices, uint32_t finest) {
  Buffers b;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(vertices.size(), UINT32_MAX));
  plan_stroke_chunks(count, page.ranges, max_vertices, b.chunks);
  uint64_t planned = 0;
  for (const StrokeChunk& chunk : b.chunks) {
    fuzz::require(chunk.first <= chunk.end && chunk.end <= count, "a buffer lies within the page's vertices");
    fuzz::require(chunk.vertex_count() <= max_vertices, "a buffer keeps to the vertex limit");
    planned += chunk.ranges.size();
    auto& levels = b.levels.emplace_back();
    for (const VertexRange& r : chunk.ranges) {
      fuzz::require(r[0] < r[1] && chunk.first + r[1] <= chunk.end, "a stroke lies within its buffer");
      const std::span<const Vertex> strip(vertices.data() + chunk.first + r[0], r[1] - r[0]);
      add_lod_levels(levels, strip, std::max<uint32_t>(finest, 1));
    }
    for (uint32_t k = std::max<uint32_t>(finest, 1); k <= kStrokeLodLevels; ++k) {
      const LodStrips& level = levels[k - 1];
      fuzz::require(level.ranges.size() == chunk.ranges.size(), "a level holds every stroke of its buffer");
      fuzz::require(level.vertices.size() <= chunk.vertex_count(), "a level is no larger than the exact strips");
    }
  }
  fuzz::require(planned <= page.strokes.size(), "a stroke goes into one buffer at most");
  return b;
}

// The ink pass and the append passes after it, as the frames that complete a page's ink plan
// them; each stroke of the buffers is drawn exactly once, and the passes come to an end.
void plan_frames(const Buffers& b, uint32_t pattern_vertices) {
  PageDraw page;
  page.pattern_vertices = pattern_vertices;
  size_t strokes = 0;
  for (const StrokeChunk& chunk : b.chunks) {
    page.meshes.emplace_back(chunk.ranges);
    page.mesh_first.push_back(chunk.first);
    strokes += chunk.ranges.size();
  }
  std::vector<DrawCommand> commands;
  std::optional<uint32_t> rest = plan_canvas_pass(std::span<const PageDraw>(&page, 1), 0, commands, kInkPassVertexBudget);
  size_t draws = 0;
  const auto count_draws = [&] {
    for (const DrawCommand& c : commands) {
      if (c.op != DrawOp::Draw) continue;
      fuzz::require(c.index < b.chunks.size() && c.first < c.end, "a draw names a buffer and vertices");
      ++draws;
    }
  };
  count_draws();
  for (size_t passes = 0; rest; ++passes) {
    fuzz::require(passes <= strokes, "the append passes come to an end");
    commands.clear();
    rest = plan_append_pass(0, page, *rest, true, commands, kInkPassVertexBudget);
    count_draws();
  }
  fuzz::require(draws == strokes, "the passes draw every stroke once");
}

// The pixels of text textures made per input. The largest texture (16 M pixels, with glyphs of
// thousands of pixels) takes the program a third of a second and the sanitizers seconds, so the
// textures are made smaller than the frame would make them while they would pass this.
constexpr uint64_t kFuzzTexturePixels = uint64_t{1} << 19;

TextTextureSize texture_size_of(const TextTextureRequest& request, float bucket) {
  // A box beyond what can be drawn stands in as one grey pixel.
  if (request.placeholder) return TextTextureSize{1, 1, 1.0f};
  const TextBox box{request.content, request.size, request.font, request.wrap_width};
  const TextLayout layout = layout_text_box(box, request.font == FontFamily::Sans);
  const Vec2 extent = text_layout_extent(layout, request.size, request.wrap_width);
  return text_texture_size(extent.x, extent.y, request.scale * bucket);
}

// The texture size of every text box the quads ask for, at the zoom bucket of the view, within
// the limits; and the textures themselves, at that size or smaller, within kFuzzTexturePixels.
void make_text_textures(const TextRequests& requests, float bucket) {
  uint64_t budget = kFuzzTexturePixels;
  for (const auto& [key, request] : requests) {
    TextTextureSize size = texture_size_of(request, bucket);
    fuzz::require(size.width >= 1 && size.height >= 1, "a text texture has a pixel");
    fuzz::require(size.width <= kMaxTextTextureSide && size.height <= kMaxTextTextureSide,
                  "a text texture keeps to the side limit",
                  std::to_string(size.width) + " x " + std::to_string(size.height));
    uint64_t pixels = uint64_t{size.width} * size.height;
    fuzz::require(pixels <= kMaxTextTexturePixels, "a text texture keeps to the pixel limit");
    TextTextureRequest made = request;
    if (pixels > budget) {
      made.scale *= 0.9f * std::sqrt(static_cast<float>(budget) / static_cast<float>(pixels));
      size = texture_size_of(made, bucket);
      pixels = uint64_t{size.width} * size.height;
      if (pixels > budget) continue;  // held at the least resolution
    }
    budget -= pixels;
    const MipLevel image = render_text_texture(made, bucket);
    fuzz::require(image.width == size.width && image.height == size.height, "a text texture has the size worked out");
    fuzz::require(image.pixels.size() == pixels * 4, "a text texture is RGBA");
  }
}

// The dash and gap phases of a dashed or dotted line, as its walk would count them (NaN or
// infinite for a line of such a length).
double dash_phases(const StrokeData& record) {
  if (record.line_style == LineStyle::Solid) return 0.0;
  std::vector<StrokePoint> points;
  if (record.shape) {
    points = shape_geometry(*record.shape, record.color, record.width).points;
  } else {
    for (const SampleData& s : record.samples) points.push_back(StrokePoint{s.x, s.y, 0.0, s.p});
  }
  double length = 0.0;
  for (size_t i = 1; i < points.size(); ++i) {
    length += std::hypot(double{points[i].x} - points[i - 1].x, double{points[i].y} - points[i - 1].y);
  }
  const DashPattern pattern = dash_pattern(record.width, record.line_style);
  return 2.0 * length / (double{pattern.dash} + pattern.gap);
}

// Lines of more dashes are left to the geometry's own tests: a line across the endless page is
// cut into up to 65536 phases, three million vertices that the program builds in a tenth of a
// second and the sanitizers in seconds.
constexpr double kFuzzDashPhases = 8192.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  Result<PageData, JsonError> record = page_data_from_json_slice(bytes);
  if (!record || record->format_version > kSupportedPageFormatVersion) return 0;
  uint32_t pick = 2166136261u;  // FNV-1a: a page file's last byte is nearly always the same brace
  for (size_t i = 0; i < size; ++i) pick = (pick ^ data[i]) * 16777619u;
  for (const StrokeData& stroke : record->strokes) {
    if (!(dash_phases(stroke) <= kFuzzDashPhases)) return 0;
  }

  const BuiltinTextLayouter layouter;
  // A page is built within a budget of render vertices; the program's (32 million) would let one
  // input take the sanitizers many seconds.
  PageBuildLimits limits;
  limits.max_vertices = kFuzzPageVertices;
  Result<Page, PageBuildRefusal> built = build_page(*record, layouter, limits);
  if (!built) return 0;
  Page page = std::move(built).value();
  rebuild_geometry_cache(page);
  std::vector<Vertex> vertices;
  gather_page_vertices(page, vertices);
  fuzz::require(page.ranges.size() == page.strokes.size(), "a built page has a range per stroke");
  fuzz::require(vertices.size() == page.vertex_count, "the gathered vertices are the page's");

  // The view of a window on the page, fitted and zoomed as the user might.
  CanvasView view = new_canvas_view(1280, 800);
  view.current_page_size = Vec2{page.size[0], page.size[1]};
  view.largest_page_size = Vec2{std::fmax(page.size[0], 1.0f), std::fmax(page.size[1], 1.0f)};
  fit_page_to_window(view);
  zoom_at(view, 640.0f, 400.0f, kZooms[pick % 4]);
  if (page.size == kEndlessPageSize) {
    if (const auto fix = endless_scroll_correction(view, endless_view_limit(page.strokes))) {
      view.viewport.scroll.x += fix->x;
      view.viewport.scroll.y += fix->y;
    }
  }
  const CameraUniforms camera = camera_uniforms(view);
  const float scale = screen_scale(view.viewport);

  // Stroke buffers and their levels, for a page that keeps all levels and for one that keeps
  // only those its zoom draws.
  const uint64_t max_vertices = kBufferLimits[(pick / 4) % 4];
  const uint32_t zoom_level = lod_level_for_scale(scale);
  const Buffers all = make_buffers(page, vertices, max_vertices, 0);
  make_buffers(page, vertices, max_vertices, finest_held_level(page.vertex_count, zoom_level, 0));
  stroke_buffer_capacity(page.vertex_count, true, max_vertices);

  // Paper, pattern and the draw plan of the frames that show the page.
  const Rgba paper = paper_colour_rgba(view.paper_colour);
  paper_quad(view.current_page_size.x, view.current_page_size.y, paper);
  const std::vector<PatternVertex> pattern = pattern_instances(static_cast<uint8_t>(page.background),
                                                               view.current_page_size.x, view.current_page_size.y,
                                                               pattern_colour_rgba(view.paper_colour, 0));
  fuzz::require(pattern.size() <= 6, "a pattern is one quad");
  plan_frames(all, static_cast<uint32_t>(pattern.size()));
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    const VertexRange r = page.ranges[i];
    if (r[0] >= r[1]) continue;
    strip_pixel_rect(std::span<const Vertex>(vertices.data() + r[0], r[1] - r[0]), camera, 1280, 800, 3);
  }

  // Pictures, text boxes and the PDF page, and the textures the frame makes for the text boxes.
  QuadContext ctx;
  ctx.layouter = &layouter;
  TextRequests requests;
  PictureLists lists;
  replace_current_quads(lists, page_quads(page, ctx, requests));
  lists.hires_pdf = wants_hires_pdf(view.current_page_size.x, view.current_page_size.y, scale);
  lists.hires_pdf_size = kHiresPdfSize;
  fuzz::require(picture_quad_vertices(lists.layers).size() == 6 * lists.layers[0].size(), "six vertices a quad");
  const std::unordered_map<std::string, int> no_textures;
  missing_texture_keys(lists, no_textures);
  keys_in_use(lists);
  unshown_text_requests(lists, requests);
  make_text_textures(requests, text_zoom_bucket(scale));

  neighbour_key(page, 1, view.paper_colour, 0);
  stroke_list_mark(page, 1);
  return 0;
}
