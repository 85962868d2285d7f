#include "gpu/canvas_renderer.h"

#include <algorithm>

#include "render/background.h"

namespace tavrin::gpu {

namespace {

void write_paper_quad(Canvas& canvas) {
  const Vec2 size = canvas.view.current_page_size;
  const std::array<Vertex, 6> quad = paper_quad(size.x, size.y, paper_colour_rgba(canvas.view.paper_colour));
  write_buffer(canvas.gpu.pipelines.paper_quad_buffer, 0, std::span<const Vertex>(quad));
  ++canvas.content_generation;
}

bool same_size(const PageSize& page, Vec2 current) { return page[0] == current.x && page[1] == current.y; }

// A scratch above this is given back after its upload rather than held for the next one: the
// strokes of an append fit, a whole page's vertices (megabytes) do not stay beside its buffers.
constexpr uint64_t kKeptUploadScratchBytes = 1ull << 20;

std::span<const Vertex> gather_for_upload(Canvas& canvas, const Page& page) {
  gather_page_vertices(page, canvas.upload_scratch);
  return canvas.upload_scratch;
}

// The strokes from `from` on written after what the current page's buffers hold.
bool append_new_strokes(Canvas& canvas, const Page& page, uint64_t from) {
  if (from >= page.strokes.size() || page.ranges.size() != page.strokes.size()) return false;
  canvas.upload_scratch.clear();
  for (size_t i = from; i < page.strokes.size(); ++i) {
    const std::vector<Vertex>& v = page.strokes[i].vertices;
    canvas.upload_scratch.insert(canvas.upload_scratch.end(), v.begin(), v.end());
  }
  const std::span<const VertexRange> ranges(page.ranges.data() + from, page.ranges.size() - from);
  return append_strokes(canvas.stroke_meshes, canvas.upload_scratch, ranges, max_stroke_buffer_vertices(canvas));
}

void trim_upload_scratch(Canvas& canvas) {
  if (canvas.upload_scratch.capacity() * sizeof(Vertex) > kKeptUploadScratchBytes) {
    std::vector<Vertex>().swap(canvas.upload_scratch);
  }
}

bool is_drawn(const Canvas& canvas, const Page& page, uint64_t current_id) {
  if (page.id == current_id || (canvas.shown_page && canvas.shown_page->page_id == page.id)) return true;
  return std::any_of(canvas.neighbours.begin(), canvas.neighbours.end(),
                     [&](const NeighbourPage& n) { return n.key.page_id == page.id; });
}

}  // namespace

Result<std::unique_ptr<Canvas>, CanvasGpuError> create_canvas(Instance instance, Surface surface, uint32_t width,
                                                              uint32_t height) {
  auto canvas = std::make_unique<Canvas>();
  canvas->view = new_canvas_view(width, height);
  auto gpu = create_canvas_gpu(std::move(instance), std::move(surface), width, height, canvas->view);
  if (!gpu) return make_error(std::move(gpu).error());
  canvas->gpu = std::move(gpu).value();
  return canvas;
}

bool canvas_shows(const Canvas& canvas, const Page& page) {
  return !page.geometry_dirty && !page.geometry_released && canvas.shown_page &&
         *canvas.shown_page == neighbour_key(page, canvas.view.paper_colour, canvas.pattern_colour);
}

uint64_t max_stroke_buffer_vertices(const Canvas& canvas) {
  return max_buffer_vertices(canvas.gpu.device.limits.max_buffer_size);
}

void update_camera(Canvas& canvas) {
  const CameraUniforms camera = camera_uniforms(canvas.view);
  write_camera(canvas.gpu.pipelines.camera_buffer, camera);
  for (NeighbourPage& n : canvas.neighbours) write_camera(n.camera_buffer, neighbour_camera(camera, n.offset));
}

bool configure_canvas_surface(Canvas& canvas, uint32_t width, uint32_t height, const std::string& translated_hint) {
  if (!configure_surface(canvas.gpu, canvas.view, width, height, translated_hint)) return false;
  update_camera(canvas);
  return true;
}

void set_paper_colour(Canvas& canvas, uint8_t index, bool adapt_ink) {
  canvas.view.adapt_ink_colors = adapt_ink;
  if (index != canvas.view.paper_colour) {
    canvas.view.paper_colour = index;
    write_paper_quad(canvas);
    update_paper_pattern(canvas);
  }
  update_camera(canvas);
}

void update_paper_pattern(Canvas& canvas) {
  const Rgba colour = pattern_colour_rgba(canvas.view.paper_colour, canvas.pattern_colour);
  const Vec2 size = canvas.view.current_page_size;
  CanvasPipelines& p = canvas.gpu.pipelines;
  p.pattern_vertices = pattern_instances(canvas.pattern_kind, size.x, size.y, colour);
  canvas.pattern_vertex_count = static_cast<uint32_t>(p.pattern_vertices.size());
  ++canvas.content_generation;
  if (!p.pattern_vertices.empty()) {
    write_buffer(p.pattern_quad_buffer, 0, std::span<const PatternVertex>(p.pattern_vertices));
  }
}

std::vector<TexturedQuad> prepare_text_textures(Canvas& canvas, const Page& page, bool skip_editing,
                                                uint64_t editing_id) {
  QuadContext ctx;
  ctx.paper_colour = canvas.view.paper_colour;
  ctx.adapt_ink_colors = canvas.view.adapt_ink_colors;
  ctx.skip_editing = skip_editing;
  ctx.editing_id = editing_id;
  ctx.layouter = canvas.text_layouter;
  return page_quads(page, ctx, canvas.text_requests);
}

void Canvas::sync_renderer_page(Page& page) {
  rebuild_geometry_cache(page);

  // The page is no longer a neighbour; its picture list goes with its record, so the lists stay
  // aligned with the records until the frame asks for neighbours again.
  for (size_t i = neighbours.size(); i-- > 0;) {
    if (neighbours[i].key.page_id != page.id) continue;
    neighbours.erase(neighbours.begin() + static_cast<std::ptrdiff_t>(i));
    auto& layers = image_layer.lists.layers;
    if (i + 1 < layers.size()) {
      layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(i + 1));
      image_layer.lists.pictures_changed = true;
    }
  }

  if (!same_size(page.size, view.current_page_size)) {
    view.current_page_size = Vec2{page.size[0], page.size[1]};
    write_paper_quad(*this);
    update_paper_pattern(*this);
    fit_page_to_window(view);
    update_camera(*this);
  }
  if (static_cast<uint8_t>(page.background) != pattern_kind) {
    pattern_kind = static_cast<uint8_t>(page.background);
    update_paper_pattern(*this);
  }

  replace_current_quads(image_layer.lists,
                        prepare_text_textures(*this, page, editing_text_id.has_value(), editing_text_id.value_or(0)));
  // A finished stroke on a full page: only its vertices go to the GPU, after the strokes the
  // buffers already hold, instead of the whole page again.
  const StrokeListMark now = stroke_list_mark(page, content_generation + 1);
  if (!strokes_appended(current_strokes, now) || !append_new_strokes(*this, page, now.appended_from)) {
    upload_strokes(stroke_meshes, gather_for_upload(*this, page), page.ranges, true, max_stroke_buffer_vertices(*this));
  }
  trim_upload_scratch(*this);
  shown_page = neighbour_key(page, view.paper_colour, pattern_colour);
  ++content_generation;
  current_strokes = stroke_list_mark(page, content_generation);
}

void prepare_neighbour_pages(Canvas& canvas, std::span<const std::pair<Vec2, const Page*>> requested) {
  std::vector<NeighbourPage> taken = std::move(canvas.neighbours);
  std::vector<bool> reused(taken.size(), false);
  canvas.neighbours.clear();
  std::vector<std::vector<TexturedQuad>> lists;
  const CameraUniforms camera = camera_uniforms(canvas.view);
  const uint64_t max_vertices = max_stroke_buffer_vertices(canvas);

  for (const auto& [offset, page] : requested) {
    if (page == nullptr) continue;
    const NeighbourKey key = neighbour_key(*page, canvas.view.paper_colour, canvas.pattern_colour);
    std::optional<NeighbourPage> record;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (!reused[i] && taken[i].key == key) {
        reused[i] = true;
        record = std::move(taken[i]);
        break;
      }
    }
    if (!record) {
      record = build_neighbour_page(*page, gather_for_upload(canvas, *page), canvas.view.paper_colour,
                                    canvas.pattern_colour, max_vertices);
      ++canvas.content_generation;
    }
    record->offset = offset;
    write_camera(record->camera_buffer, neighbour_camera(camera, offset));
    canvas.neighbours.push_back(std::move(*record));
    lists.push_back(prepare_text_textures(canvas, *page, false, 0));
  }
  replace_neighbour_quads(canvas.image_layer.lists, std::move(lists));
  trim_upload_scratch(canvas);
  // Records not asked for again are released with `taken`.
}

void keep_page_geometry_in_budget(Canvas& canvas, std::span<Page> pages, size_t current, uint64_t budget) {
  const uint64_t current_id = current < pages.size() ? pages[current].id : 0;
  std::vector<PageGeometryUse> uses;
  std::vector<size_t> where;
  if (current < pages.size()) {  // first, so that it is the most recently shown
    const Page& p = pages[current];
    uses.push_back({p.id, page_geometry_bytes(p), true, false});
    where.push_back(current);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const uint64_t bytes = page_geometry_bytes(p);
    const bool drawn = is_drawn(canvas, p, current_id);
    if (i == current || (bytes == 0 && !drawn)) continue;
    uses.push_back({p.id, bytes, drawn, can_release_page_geometry(p)});
    where.push_back(i);
  }
  note_shown_pages(canvas.recent_pages, uses);
  for (const size_t k : choose_released_pages(uses, canvas.recent_pages, budget)) {
    (void)release_page_geometry(pages[where[k]]);
  }
}

void begin_live_stroke(Canvas& canvas, float x, float y, float pressure, double time) {
  tavrin::begin_live_stroke(canvas.live, canvas.snap, canvas.ruler, x, y, pressure, time);
  upload_live_stroke(canvas);
}

void extend_live_stroke(Canvas& canvas, float x, float y, float pressure, double time) {
  if (tavrin::extend_live_stroke(canvas.live, canvas.snap, canvas.ruler, x, y, pressure, time)) {
    upload_live_stroke(canvas);
  }
}

void upload_live_stroke(Canvas& canvas) {
  tavrin::tessellate_live_stroke(canvas.live);
  upload_live_vertices(canvas);
}

void upload_live_vertices(Canvas& canvas) {
  const uint64_t n = canvas.live.live_vertex_count;
  const uint64_t capacity = live_buffer_capacity(canvas.live_capacity, n);
  Buffer& buffer = canvas.gpu.pipelines.live_stroke_buffer;
  if (capacity != canvas.live_capacity) {
    canvas.live_capacity = capacity;
    buffer = create_buffer("Live Stroke Vertex Buffer (Reallocated)", capacity * sizeof(Vertex),
                           kBufferVertex | kBufferCopyDst);
  }
  if (n > 0) write_buffer(buffer, 0, std::span<const Vertex>(canvas.live.live_vertices.data(), n));
}

}  // namespace tavrin::gpu
