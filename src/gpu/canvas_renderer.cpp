#include "gpu/canvas_renderer.h"

#include <algorithm>

#include "base/allocator.h"
#include "model/page_geometry_hold.h"
#include "model/record_build.h"
#include "render/background.h"
#include "render/turn_pages.h"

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

// The held strokes of a page and the buffers holding them; null for a page the canvas holds
// none of.
struct HeldSource {
  const HeldStrokes* held = nullptr;
  const StrokeMeshSet* meshes = nullptr;
};

HeldSource held_source(const Canvas& canvas, uint64_t page_id) {
  if (canvas.held.page_id == page_id && !canvas.held.strokes.empty()) return {&canvas.held, &canvas.stroke_meshes};
  for (const Canvas::ParkedPage& p : canvas.parked) {
    if (p.held.page_id == page_id) return {&p.held, &p.meshes};
  }
  return {};
}

bool any_released(const Page& page) {
  return std::any_of(page.strokes.begin(), page.strokes.end(), [](const Stroke& s) { return s.vertices_released; });
}

// `count` vertices for a stroke held nowhere, made from its record: cut, or filled up with its
// last vertex (zero-area triangles), so that the strokes after it keep their places.
void fill_from_record(const Stroke& s, size_t count, Vertex* to) {
  const std::vector<Vertex> made = stroke_render_vertices(s);
  const size_t n = std::min(count, made.size());
  std::copy_n(made.begin(), n, to);
  std::fill(to + n, to + count, made.empty() ? Vertex{} : made[n - 1]);
}

// The ranges are the strokes' own and up to date: a released stroke's run can be made from its
// record exactly where the upload needs it.
bool counted_cache(const Page& page) {
  return page.ranges.size() == page.strokes.size() && !page.geometry_dirty && !page.geometry_released;
}

// Writes [first, end) of the page's vertex list: the vertices a stroke holds, and those of a
// released stroke made from its record as the run reaches it (one stroke's at a time, kept in
// `made` while the upload asks for more of the same stroke).
void copy_or_make_vertices(const Page& page, uint32_t first, uint32_t end, Vertex* out, size_t& made_for,
                           std::vector<Vertex>& made) {
  if (end <= first) return;
  const auto begin = page.ranges.begin();
  size_t i = static_cast<size_t>(
      std::partition_point(begin, page.ranges.end(), [first](const VertexRange& r) { return r[1] <= first; }) - begin);
  std::fill(out, out + (end - first), Vertex{});
  for (; i < page.ranges.size() && page.ranges[i][0] < end; ++i) {
    const auto [r0, r1] = page.ranges[i];
    const Stroke& s = page.strokes[i];
    const uint32_t from = std::max(first, r0);
    const uint32_t to = std::min(end, r1);
    if (to <= from) continue;
    if (!s.vertices_released) {
      const size_t have = s.vertices.size();
      if (from - r0 < have) {
        std::copy(s.vertices.begin() + (from - r0), s.vertices.begin() + std::min<size_t>(to - r0, have),
                  out + (from - first));
      }
      continue;
    }
    if (made_for != i) {
      made_for = i;
      made.resize(r1 - r0);
      fill_from_record(s, r1 - r0, made.data());
    }
    std::copy(made.begin() + (from - r0), made.begin() + (to - r0), out + (from - first));
  }
}

// The page's vertex list, as its ranges index it, for an upload into `out`: the vertices its
// strokes hold, and those of strokes that gave theirs back read from the buffers holding them.
// False when such a stroke was held nowhere (its run then made from its record).
bool gather_held_vertices(const Page& page, HeldSource src, std::vector<Vertex>& out) {
  if (page.ranges.size() != page.strokes.size() || !any_released(page)) {
    gather_page_vertices(page, out);
    return true;
  }
  out.assign(page.vertex_count, Vertex{});
  std::vector<Vertex> old;
  bool read = false;
  bool read_ok = false;
  bool exact = true;
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    const Stroke& s = page.strokes[i];
    const VertexRange r = page.ranges[i];
    if (r[1] < r[0] || r[1] > out.size()) continue;
    const size_t count = r[1] - r[0];
    Vertex* to = out.data() + r[0];
    if (!s.vertices_released) {
      std::copy_n(s.vertices.begin(), std::min(count, s.vertices.size()), to);
      continue;
    }
    const HeldStroke* h = nullptr;
    if (src.held != nullptr) {
      const auto it = src.held->strokes.find(s.id);
      if (it != src.held->strokes.end() && it->second.range[1] - it->second.range[0] == count &&
          it->second.fingerprint == stroke_vertex_fingerprint(s)) {
        h = &it->second;
      }
    }
    if (h != nullptr && !read) {
      read = true;
      read_ok = read_back_strokes(*src.meshes, old);
    }
    if (h != nullptr && read_ok && h->range[1] <= old.size()) {
      std::copy(old.begin() + h->range[0], old.begin() + h->range[1], to);
      continue;
    }
    exact = false;
    fill_from_record(s, count, to);
  }
  return exact;
}

// The page becomes the one whose strokes the canvas holds: the buffers of the page held before
// are parked for the neighbours or settle_held_pages, and a page parked or drawn as a neighbour
// brings its buffers back. Returns what those buffers were filled from, when they came from
// such a page: an upload of the page as it stands would fill them the same.
std::optional<NeighbourKey> take_held_buffers(Canvas& canvas, uint64_t page_id) {
  const bool same = canvas.held.page_id == page_id;
  bool found = false;
  std::optional<NeighbourKey> key;
  if (!same) {
    const bool known = canvas.shown_page && canvas.shown_page->page_id == canvas.held.page_id;
    if (!canvas.held.strokes.empty() || (known && canvas.stroke_meshes.used > 0)) {
      canvas.parked.push_back(Canvas::ParkedPage{std::move(canvas.held), std::move(canvas.stroke_meshes),
                                                 known ? canvas.shown_page : std::nullopt});
      canvas.stroke_meshes = StrokeMeshSet{};
    }
    canvas.held = HeldStrokes{page_id, {}};
    for (size_t i = 0; i < canvas.parked.size(); ++i) {
      if (canvas.parked[i].held.page_id != page_id) continue;
      canvas.held = std::move(canvas.parked[i].held);
      canvas.stroke_meshes = std::move(canvas.parked[i].meshes);
      key = canvas.parked[i].key;
      found = true;
      canvas.parked.erase(canvas.parked.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // The page is no longer a neighbour: its record's buffers become the current page's, and its
  // picture list goes with the record, so the lists stay aligned with the records until the
  // frame asks for neighbours again.
  for (size_t i = canvas.neighbours.size(); i-- > 0;) {
    NeighbourPage& n = canvas.neighbours[i];
    if (n.key.page_id != page_id) continue;
    if (!same && !found) {
      found = true;
      key = n.key;
      canvas.stroke_meshes = std::move(n.stroke_meshes);
      if (n.held.page_id == page_id) canvas.held = std::move(n.held);
    }
    canvas.neighbours.erase(canvas.neighbours.begin() + static_cast<std::ptrdiff_t>(i));
    auto& layers = canvas.image_layer.lists.layers;
    if (i + 1 < layers.size()) {
      layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(i + 1));
      canvas.image_layer.lists.pictures_changed = true;
    }
  }
  // A page drawn ahead brings the buffers its picture was drawn from; the picture stays for
  // the frame to show.
  for (PagePicture& p : canvas.page_pictures) {
    if (same || found || !p.record || p.record->key.page_id != page_id) continue;
    found = true;
    key = p.record->key;
    canvas.stroke_meshes = std::move(p.record->stroke_meshes);
    p.record.reset();
  }
  // So does a page uploaded ahead of a turn in the continuous layout.
  for (size_t i = 0; i < canvas.uploaded_ahead.size(); ++i) {
    if (same || found || canvas.uploaded_ahead[i].key.page_id != page_id) continue;
    found = true;
    key = canvas.uploaded_ahead[i].key;
    canvas.stroke_meshes = std::move(canvas.uploaded_ahead[i].stroke_meshes);
    canvas.uploaded_ahead.erase(canvas.uploaded_ahead.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  return key;
}

// The level of detail the current zoom draws the page at.
uint32_t zoom_lod_level(const Canvas& canvas) { return lod_level_for_scale(screen_scale(canvas.view.viewport)); }

// The whole current page into the stroke buffers; a dense page's only from the level its zoom
// draws on (finest_held_level). Returns the bytes of the vertices made from records one stroke
// at a time on the way (0 when the strokes held theirs or were made at once).
uint64_t upload_current_page(Canvas& canvas, Page& page) {
  const uint64_t max_vertices = max_stroke_buffer_vertices(canvas);
  const uint32_t finest = finest_held_level(page.vertex_count, zoom_lod_level(canvas), canvas.coarse_only_vertices);
  const HeldSource src = held_source(canvas, page.id);
  // Without buffers holding its strokes, or with buffers of coarse levels alone, there are no
  // strips to read back: the released strokes are made once, not filled in and then made again.
  const bool readable = src.meshes != nullptr && finest_level_held(*src.meshes) == 0;
  bool gathered = false;
  if (any_released(page)) {
    gathered = readable && gather_held_vertices(page, src, canvas.upload_scratch);
    if (!gathered && counted_cache(page)) {
      // A dense page loaded counted, or one whose buffers keep only coarse levels: its released
      // strokes are made one by one as the upload reaches them, never all held at once.
      const auto count = static_cast<uint32_t>(std::min<uint64_t>(page.vertex_count, UINT32_MAX));
      size_t made_for = SIZE_MAX;
      std::vector<Vertex> made;
      const VertexSource from_records = [&](uint32_t first, uint32_t end, Vertex* out) {
        copy_or_make_vertices(page, first, end, out, made_for, made);
      };
      upload_strokes(canvas.stroke_meshes, count, from_records, page.ranges, true, max_vertices, finest);
      return page.vertex_count * sizeof(Vertex);
    }
    if (!gathered) {
      // A stroke held nowhere: every released stroke is made again and the cache follows them.
      for (Stroke& s : page.strokes) {
        if (!s.vertices_released) continue;
        s.vertices = stroke_render_vertices(s);
        s.vertices_released = false;
      }
      page.geometry_dirty = true;
      rebuild_geometry_cache(page);
    }
  }
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(page.vertex_count, UINT32_MAX));
  if (!gathered && page.ranges.size() == page.strokes.size()) {
    // Every stroke holds its vertices (a page just loaded, or made again): they go up from there.
    const VertexSource from_strokes = [&page](uint32_t first, uint32_t end, Vertex* out) {
      copy_page_vertices(page, first, end, out);
    };
    upload_strokes(canvas.stroke_meshes, count, from_strokes, page.ranges, true, max_vertices, finest);
    return 0;
  }
  if (!gathered) gather_page_vertices(page, canvas.upload_scratch);
  const std::span<const Vertex> list = canvas.upload_scratch;
  const VertexSource from_list = [list](uint32_t first, uint32_t end, Vertex* out) {
    if (end <= list.size()) std::copy(list.begin() + first, list.begin() + end, out);
  };
  upload_strokes(canvas.stroke_meshes, static_cast<uint32_t>(std::min<size_t>(list.size(), UINT32_MAX)), from_list,
                 page.ranges, true, max_vertices, finest);
  return 0;
}

// A dense page's buffers give back the levels finer than the zoom needs.
void trim_stroke_detail(Canvas& canvas) {
  // One level finer than the zoom draws stays, so that zooming back and forth by a step does not
  // make the page's strips again each time.
  const uint32_t wanted = zoom_lod_level(canvas);
  const uint32_t keep = wanted > 0 ? wanted - 1 : 0;
  if (keep == 0 || !canvas.shown_page ||
      finest_held_level(canvas.shown_page->vertex_count, keep, canvas.coarse_only_vertices) == 0) {
    return;
  }
  // The zoom draws a level still held, so the ink cache's picture stands.
  drop_finer_levels(canvas.stroke_meshes, keep);
}

// After an upload of strokes `from` .. the end (all of them for 0): their ink strokes give their
// vertices back and are noted as held; so do the strokes the history keeps. Strokes of a
// running drag keep theirs, and of two strokes with one id only the first is held. Returns the
// bytes the strokes gave back.
uint64_t hold_uploaded_strokes(Canvas& canvas, Page& page, size_t from) {
  if (page.ranges.size() != page.strokes.size()) return 0;
  uint64_t freed = 0;
  HeldStrokes next{page.id, {}};
  if (from > 0 && canvas.held.page_id == page.id) next = std::move(canvas.held);
  const HeldStrokes before = from == 0 && canvas.held.page_id == page.id ? std::move(canvas.held) : HeldStrokes{};
  const std::vector<uint64_t>& dragged = canvas.dragged.ids;
  for (size_t i = from; i < page.strokes.size(); ++i) {
    Stroke& s = page.strokes[i];
    if (s.vertices_released) {
      // Read back from the buffers for this upload: held still, at its new place.
      const auto it = before.strokes.find(s.id);
      const uint64_t fingerprint = it != before.strokes.end() ? it->second.fingerprint : stroke_vertex_fingerprint(s);
      next.strokes.try_emplace(s.id, HeldStroke{page.ranges[i], fingerprint});
      continue;
    }
    if (!may_hold_on_gpu_only(s) || std::binary_search(dragged.begin(), dragged.end(), s.id)) continue;
    if (!next.strokes.try_emplace(s.id, HeldStroke{page.ranges[i], stroke_vertex_fingerprint(s)}).second) continue;
    freed += s.vertices.capacity() * sizeof(Vertex);
    release_stroke_vertices(s);
  }
  canvas.held = std::move(next);
  release_history_vertices(page);
  return freed;
}

// The released strokes of a page get their vertices back from `old`, the vertex list the
// buffers held for it; those not found there are made from their record, and the cache is
// then marked for a rebuild when their count changed.
void restore_strokes(Page& page, const HeldStrokes& held, const std::vector<Vertex>& old, bool read_ok) {
  const bool ranged = page.ranges.size() == page.strokes.size();
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    Stroke& s = page.strokes[i];
    if (!s.vertices_released) continue;
    const auto it = held.strokes.find(s.id);
    // Page ids repeat across notebooks: only the very stroke the buffers were filled from counts.
    const bool found = read_ok && it != held.strokes.end() && it->second.range[0] <= it->second.range[1] &&
                       it->second.fingerprint == stroke_vertex_fingerprint(s) &&
                       it->second.range[1] <= old.size() &&
                       (!ranged || it->second.range[1] - it->second.range[0] == page.ranges[i][1] - page.ranges[i][0]);
    if (found) {
      s.vertices.assign(old.begin() + it->second.range[0], old.begin() + it->second.range[1]);
    } else {
      s.vertices = stroke_render_vertices(s);
      if (!ranged || s.vertices.size() != page.ranges[i][1] - page.ranges[i][0]) page.geometry_dirty = true;
    }
    s.vertices_released = false;
  }
}

std::span<const Vertex> gather_for_upload(Canvas& canvas, const Page& page) {
  (void)gather_held_vertices(page, held_source(canvas, page.id), canvas.upload_scratch);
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

// The record of a page left parked with buffers that still hold it as it stands (the page
// turned from): its buffers and held strokes move into the record, nothing is read back or
// written again. None when no such page is parked.
std::optional<NeighbourPage> handed_neighbour(Canvas& canvas, const Page& page, const NeighbourKey& key) {
  for (size_t i = 0; i < canvas.parked.size(); ++i) {
    Canvas::ParkedPage& p = canvas.parked[i];
    if (p.held.page_id != page.id || p.key != key) continue;
    NeighbourPage n = neighbour_page_from(page, key, std::move(p.meshes), std::move(p.held), canvas.view.paper_colour,
                                          canvas.pattern_colour);
    canvas.parked.erase(canvas.parked.begin() + static_cast<std::ptrdiff_t>(i));
    ++canvas.content_generation;
    return n;
  }
  return std::nullopt;
}

// The strokes the canvas holds for a page, wherever it holds them; null for none.
const HeldStrokes* held_strokes_of(const Canvas& canvas, uint64_t page_id) {
  if (canvas.held.page_id == page_id && !canvas.held.strokes.empty()) return &canvas.held;
  for (const Canvas::ParkedPage& p : canvas.parked) {
    if (p.held.page_id == page_id && !p.held.strokes.empty()) return &p.held;
  }
  for (const NeighbourPage& n : canvas.neighbours) {
    if (n.held.page_id == page_id && !n.held.strokes.empty()) return &n.held;
  }
  return nullptr;
}

// Neighbour records of the page that hold strokes of it but no longer match it (the page
// changed while drawn beside the current one) are parked, so that the upload of its new record
// reads the strokes from their buffers, and settle_held_pages gives back what it left.
void park_stale_records(Canvas& canvas, std::vector<NeighbourPage>& taken, std::vector<bool>& reused, uint64_t page_id) {
  for (size_t i = 0; i < taken.size(); ++i) {
    if (reused[i] || taken[i].held.page_id != page_id || taken[i].held.strokes.empty()) continue;
    reused[i] = true;
    canvas.parked.push_back(
        Canvas::ParkedPage{std::move(taken[i].held), std::move(taken[i].stroke_meshes), taken[i].key});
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
         *canvas.shown_page == neighbour_key(page, canvas.notebook, canvas.view.paper_colour, canvas.pattern_colour) &&
         finest_level_held(canvas.stroke_meshes) <= zoom_lod_level(canvas);
}

void show_other_notebook(Canvas& canvas) {
  ++canvas.notebook;
  canvas.page_pictures.clear();
  canvas.uploaded_ahead.clear();
  canvas.ahead = AheadView{};
  canvas.shown_page.reset();
  canvas.held = HeldStrokes{};
  canvas.parked.clear();
  canvas.recent_pages = RecentPages{};
  canvas.recent_places.clear();
  canvas.page_sweep = PageSweep{};
  canvas.current_strokes = StrokeListMark{};
  canvas.neighbours.clear();
  canvas.image_layer.lists.layers.resize(1);
  canvas.image_layer.lists.pictures_changed = true;
  ++canvas.content_generation;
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
  const std::optional<NeighbourKey> taken = take_held_buffers(*this, page.id);
  rebuild_geometry_cache(page, [this](const Stroke& s) -> std::optional<uint32_t> {
    if (const std::optional<uint32_t> n = held_vertex_count(held, s)) return n;
    // A running drag moves its strokes' points alone; the buffers keep them as the press found them.
    if (!s.vertices_released || !std::binary_search(dragged.ids.begin(), dragged.ids.end(), s.id)) return std::nullopt;
    const auto it = held.strokes.find(s.id);
    if (it == held.strokes.end() || it->second.range[1] < it->second.range[0]) return std::nullopt;
    return it->second.range[1] - it->second.range[0];
  });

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

  std::vector<TexturedQuad> quads =
      prepare_text_textures(*this, page, editing_text_id.has_value(), editing_text_id.value_or(0));
  placeholder_text_boxes = placeholder_text_quads(quads, text_requests);
  replace_current_quads(image_layer.lists, std::move(quads));
  // A finished stroke on a full page: only its vertices go to the GPU, after the strokes the
  // buffers already hold, instead of the whole page again.
  const StrokeListMark now = stroke_list_mark(page, content_generation + 1);
  const bool appended = strokes_appended(current_strokes, now) && append_new_strokes(*this, page, now.appended_from);
  // A page turned to from beside the current one (a neighbour, or the page turned from) brings
  // buffers that hold it as it stands: they are drawn as they are, nothing is written again.
  const bool handed = !appended && taken && *taken == neighbour_key(page, notebook, view.paper_colour, pattern_colour);
  const uint64_t made = !appended && !handed ? upload_current_page(*this, page) : 0;
  // The CPU keeps what hit-testing and saving need (points); the vertices stay in the buffers.
  const uint64_t freed = hold_uploaded_strokes(*this, page, appended ? now.appended_from : 0);
  trim_upload_scratch(*this);
  // A page loaded whole gave the heap its vertices in thousands of blocks, resident beside the
  // buffers that now hold them, until the heap hands them back: after the frame that shows the
  // page, which frees what drawing it took as well. A page loaded counted left as much behind
  // of its reading and of the strokes made one by one.
  if (freed_worth_a_trim(freed) || freed_worth_a_trim(made)) heap_trim_owed = trim_when_ink_drawn = true;
  shown_page = neighbour_key(page, notebook, view.paper_colour, pattern_colour);
  ++content_generation;
  current_strokes = stroke_list_mark(page, content_generation);
}

void rebuild_page_geometry(const Canvas& canvas, Page& page) {
  const HeldStrokes* held = held_strokes_of(canvas, page.id);
  if (held == nullptr) {
    rebuild_geometry_cache(page);
    return;
  }
  rebuild_geometry_cache(page, [held](const Stroke& s) { return held_vertex_count(*held, s); });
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
    const NeighbourKey key = neighbour_key(*page, canvas.notebook, canvas.view.paper_colour, canvas.pattern_colour);
    std::optional<NeighbourPage> record;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (!reused[i] && taken[i].key == key) {
        reused[i] = true;
        record = std::move(taken[i]);
        break;
      }
    }
    if (!record) record = handed_neighbour(canvas, *page, key);
    if (!record) {
      // Uploaded ahead of the turn that brought it into the window.
      const auto ahead = std::find_if(canvas.uploaded_ahead.begin(), canvas.uploaded_ahead.end(),
                                      [&](const NeighbourPage& n) { return n.key == key; });
      if (ahead != canvas.uploaded_ahead.end()) {
        record = std::move(*ahead);
        canvas.uploaded_ahead.erase(ahead);
        ++canvas.content_generation;
      }
    }
    if (!record) {
      park_stale_records(canvas, taken, reused, page->id);
      record = build_neighbour_page(*page, canvas.notebook, gather_for_upload(canvas, *page), canvas.view.paper_colour,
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
  // Records not asked for again are released with `taken`; those whose buffers alone hold
  // strokes of their page wait for settle_held_pages to give them back.
  for (size_t i = 0; i < taken.size(); ++i) {
    if (reused[i] || taken[i].held.strokes.empty()) continue;
    canvas.parked.push_back(
        Canvas::ParkedPage{std::move(taken[i].held), std::move(taken[i].stroke_meshes), taken[i].key});
  }
}

void settle_held_pages(Canvas& canvas, PageList& pages, uint64_t budget) {
  for (Canvas::ParkedPage& p : canvas.parked) {
    const std::optional<size_t> at = locate_page(pages, p.held.page_id, std::nullopt);
    if (!at) continue;
    Page* page = pages.body_if_any(*at);  // a page without a body holds no geometry
    if (!page || !any_released(*page)) continue;
    // More than the budget holds: it would give back what it read at once (a full page's
    // vertices are ~150 MiB), so it gives its geometry back unread and is built again if shown.
    if (page_geometry_bytes(*page) > budget && release_page_geometry(*page)) continue;
    std::vector<Vertex> old;
    const bool read_ok = read_back_strokes(p.meshes, old);
    restore_strokes(*page, p.held, old, read_ok);
  }
  canvas.parked.clear();
}

void restore_held_strokes(Canvas& canvas, Page& page, std::span<Stroke> snapshot,
                          std::span<const uint64_t> sorted_ids) {
  if (canvas.held.page_id != page.id || page.ranges.size() != page.strokes.size()) return;
  const auto wanted = [&](const Stroke& s) {
    return s.vertices_released && std::binary_search(sorted_ids.begin(), sorted_ids.end(), s.id);
  };
  if (std::none_of(page.strokes.begin(), page.strokes.end(), wanted)) return;
  // Only each stroke's own range is read, straight into its copy: a dense page's whole list is
  // tens of megabytes. The page strokes stay held: the end of the drag gives them their
  // vertices from the copies.
  std::vector<VertexRange> ranges;
  std::vector<std::vector<Vertex>*> into;
  std::vector<Stroke*> copies;
  for (Stroke& copy : snapshot) {
    if (!wanted(copy)) continue;
    const auto it = canvas.held.strokes.find(copy.id);
    if (it == canvas.held.strokes.end()) continue;
    ranges.push_back(it->second.range);
    into.push_back(&copy.vertices);
    copies.push_back(&copy);
  }
  const std::vector<bool> read = read_back_ranges(canvas.stroke_meshes, ranges, into);
  for (size_t i = 0; i < copies.size(); ++i) {
    if (read[i]) copies[i]->vertices_released = false;
  }
}

size_t keep_page_geometry_in_budget(Canvas& canvas, PageList& pages, size_t current, uint64_t budget) {
  return keep_page_geometry_in_budget(canvas, pages, page_size_runs_of(pages), current, budget);
}

size_t keep_page_geometry_in_budget(Canvas& canvas, PageList& pages, const PageSizeRuns& runs, size_t current,
                                    uint64_t budget) {
  settle_held_pages(canvas, pages, budget);
  trim_stroke_detail(canvas);
  const uint64_t current_id = current < pages.size() ? pages.id(current) : 0;
  // The pages a turn brings into the window (made ready ahead of it) keep their geometry as the
  // pages next to the current one do: given back, the turn would make them again from their
  // records.
  const std::vector<size_t> turn_pages =
      current < pages.size() ? pages_shown_after_turn(canvas.view, runs, current)
                             : std::vector<size_t>{};
  std::vector<uint64_t> ids;
  if (canvas.shown_page) ids.push_back(canvas.shown_page->page_id);
  for (const NeighbourPage& n : canvas.neighbours) ids.push_back(n.key.page_id);
  for (const size_t i : turn_pages) {
    if (i < pages.size()) ids.push_back(pages.id(i));
  }
  ids.insert(ids.end(), canvas.recent_pages.ids.begin(), canvas.recent_pages.ids.end());
  std::vector<PageGeometryUse> uses;
  std::vector<size_t> where;
  // The current page comes first, so that it is the most recently shown.
  for (const size_t i : pages_to_weigh(pages, current, ids, canvas.recent_places, canvas.page_sweep)) {
    const Page& p = pages[i];
    const uint64_t bytes = page_geometry_bytes(p);
    const bool drawn = i == current || is_drawn(canvas, p, current_id);
    if (bytes == 0 && !drawn) continue;
    const bool turn_goes = i + 1 == current || i == current + 1 ||
                           std::find(turn_pages.begin(), turn_pages.end(), i) != turn_pages.end();
    uses.push_back({p.id, bytes, drawn, i != current && can_release_page_geometry(p), turn_goes});
    where.push_back(i);
  }
  note_shown_pages(canvas.recent_pages, uses);
  size_t released = 0;
  for (const size_t k : choose_released_pages(uses, canvas.recent_pages, budget)) {
    released += release_page_geometry(pages[where[k]]) ? 1 : 0;
  }
  canvas.recent_places.clear();
  for (size_t k = 0; k < uses.size(); ++k) canvas.recent_places.emplace(uses[k].page_id, where[k]);
  return released;
}

NeighbourPage build_page_ahead(Canvas& canvas, const Page& page) {
  NeighbourPage n = build_neighbour_page(page, canvas.notebook, gather_for_upload(canvas, page), canvas.view.paper_colour,
                                         canvas.pattern_colour, max_stroke_buffer_vertices(canvas));
  write_camera(n.camera_buffer, camera_uniforms(canvas.view));
  trim_upload_scratch(canvas);
  return n;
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
    buffer = create_ink_buffer("Live Stroke Vertex Buffer (Reallocated)", capacity);
  }
  write_ink_vertices(buffer, 0, std::span<const Vertex>(canvas.live.live_vertices.data(), n));
}

}  // namespace tavrin::gpu
