#include "gpu/frame_render.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/allocator.h"
#include "gpu/gl.h"

namespace tavrin::gpu {

namespace {

void add_meshes(PageDraw& draw, const StrokeMeshSet& set) {
  const size_t n = std::min(set.used, set.meshes.size());
  for (size_t i = 0; i < n; ++i) {
    draw.meshes.emplace_back(set.meshes[i].ranges);
    draw.mesh_first.push_back(set.meshes[i].first);
  }
}

// Neighbour pages in list order, then the current page.
std::vector<PageDraw> pages_to_draw(const Canvas& canvas) {
  std::vector<PageDraw> pages(canvas.neighbours.size() + 1);
  for (size_t i = 0; i < canvas.neighbours.size(); ++i) {
    const NeighbourPage& n = canvas.neighbours[i];
    PageDraw& d = pages[i];
    d.pattern_vertices = n.pattern_buffer ? static_cast<uint32_t>(n.pattern_buffer->size / sizeof(PatternVertex)) : 0;
    d.picture_list = static_cast<uint32_t>(i + 1);
    add_meshes(d, n.stroke_meshes);
  }
  PageDraw& current = pages.back();
  current.pattern_vertices = canvas.pattern_vertex_count;
  current.picture_list = 0;
  add_meshes(current, canvas.stroke_meshes);
  current.left_out = canvas.dragged.ranges;
  return pages;
}

// The texture a picture quad is drawn with: the one of its cache key, else of its plain key (a
// PDF page rendered at another size); none when neither is cached.
const CachedTexture* quad_texture(const ImageLayer& layer, const TexturedQuad& quad) {
  auto it = layer.textures.find(texture_key(layer.lists, quad.key));
  if (it == layer.textures.end()) it = layer.textures.find(quad.key);
  return it == layer.textures.end() ? nullptr : &it->second;
}

InkCacheKey ink_cache_key(const Canvas& canvas, const InkCache& cache) {
  InkCacheKey k;
  k.content_generation = canvas.content_generation;
  k.strokes = canvas.current_strokes;
  const CameraUniforms camera = camera_uniforms(canvas.view);
  static_assert(sizeof camera == sizeof k.camera_bits);
  std::memcpy(k.camera_bits.data(), &camera, sizeof camera);
  k.width = cache.width;
  k.height = cache.height;
  k.paper_colour = canvas.view.paper_colour;
  k.pattern_vertices = canvas.pattern_vertex_count;
  for (const NeighbourPage& n : canvas.neighbours) k.neighbours.emplace_back(n.key, n.offset);
  const ImageLayer& layer = canvas.image_layer;
  k.pictures = layer.lists.layers;
  k.pictures_changed = layer.lists.pictures_changed;
  k.picture_buffer = layer.vertex_buffer ? layer.vertex_buffer->name.get() : 0;
  for (const auto& list : layer.lists.layers) {
    for (const TexturedQuad& quad : list) {
      const CachedTexture* t = quad_texture(layer, quad);
      k.picture_textures.push_back(t != nullptr ? t->texture.name.get() : 0);
    }
  }
  k.texture_bytes = layer.texture_bytes;
  k.left_out = canvas.dragged.ranges;
  return k;
}

// Pixels around a live stroke's strip redrawn with it: its smoothed edges reach past the strip.
constexpr int32_t kLiveStrokeMargin = 3;

// A picture of the whole target as a quad of the picture buffer, smoothly sampled. A picture
// of strokes over transparency holds colours multiplied by their alpha already, so it is blended
// as such.
void draw_picture(Canvas& canvas, RenderPass& pass, const GlTexture& texture, const DrawCommand& c, bool premultiplied) {
  CanvasGpu& gpu = canvas.gpu;
  set_pipeline(pass, gpu.pipelines.image);
  if (premultiplied) glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0 + kImageTextureUnit);
  glBindTexture(GL_TEXTURE_2D, texture.get());
  glBindSampler(kImageTextureUnit, gpu.picture_sampler.name.get());
  set_vertex_buffer(pass, gpu.picture_quads);
  draw(pass, c.first, c.end);
}

// The stroke buffer the pass draws from, and the level of detail it draws at: the exact strips
// (0) or a coarse level of the mesh (render/stroke_lod.h).
struct BoundStrokes {
  const StrokeMesh* mesh = nullptr;  // null: the live stroke's buffer, or none yet
  uint32_t level = 0;
};

// The coarsest level whose outline stays within a fraction of a pixel at the current zoom.
uint32_t canvas_lod_level(const Canvas& canvas) { return lod_level_for_scale(screen_scale(canvas.view.viewport)); }

// Where the shader smooths the edges, strokes of opaque ink are drawn without the stencil.
void choose_ink_pipeline(CanvasPipelines& p, RenderPass& pass, bool opaque) {
  Pipeline& want = p.smooth_edges && opaque ? p.ink_strip_opaque : p.ink_strip;
  if (pass.pipeline == &p.ink_strip || pass.pipeline == &p.ink_strip_opaque) {
    if (pass.pipeline != &want) set_pipeline(pass, want);
  }
}

// Draws the stroke of the bound mesh that the plan names by its exact range, from the bound
// level; a range the mesh does not know is drawn exact. Says how many vertices it drew.
uint32_t draw_stroke(Canvas& canvas, RenderPass& pass, const DrawCommand& c, const BoundStrokes& bound) {
  CanvasPipelines& p = canvas.gpu.pipelines;
  if (bound.mesh == nullptr) {
    choose_ink_pipeline(p, pass, canvas.live.live_colour[3] >= 1.0f);
    draw(pass, c.first, c.end);
    return c.end - c.first;
  }
  const StrokeMesh& mesh = *bound.mesh;
  const std::optional<size_t> k = mesh_stroke_at(mesh, c.first, c.end);
  // A mesh of coarse levels alone has no exact strips to fall back on.
  if (mesh.finest > 0 && (bound.level == 0 || !k)) return 0;
  choose_ink_pipeline(p, pass, k && *k < mesh.opaque.size() && mesh.opaque[*k] != 0);
  if (bound.level == 0) {
    draw(pass, c.first, c.end);
  } else if (k) {
    const VertexRange r = mesh.levels[bound.level - 1].ranges[*k];
    draw(pass, r[0], r[1]);
    return r[1] - r[0];
  } else {
    set_vertex_buffer(pass, mesh.buffer);
    draw(pass, c.first, c.end);
    set_vertex_buffer(pass, mesh.levels[bound.level - 1].buffer);
  }
  return c.end - c.first;
}

// The ink pass's budget in vertices of the exact strips: what drawing `budget` vertices at the
// current level of detail covers of the current page.
uint32_t exact_budget(const Canvas& canvas, uint32_t budget) {
  const uint32_t wanted = canvas_lod_level(canvas);
  uint64_t exact = 0;
  uint64_t drawn = 0;
  const StrokeMeshSet& set = canvas.stroke_meshes;
  for (size_t i = 0; i < std::min(set.used, set.meshes.size()); ++i) {
    const StrokeMesh& m = set.meshes[i];
    const uint32_t level = mesh_draw_level(m, wanted);
    if (m.ranges.empty() || level == 0) continue;
    const StrokeLevel& l = m.levels[level - 1];
    exact += m.ranges.back()[1] - m.ranges.front()[0];
    drawn += l.ranges.back()[1] - l.ranges.front()[0];
  }
  if (drawn == 0 || exact <= drawn) return budget;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{budget} * exact / drawn, UINT32_MAX));
}

// Executes one command; says how many stroke vertices it drew.
uint32_t execute(Canvas& canvas, RenderPass& pass, const DrawCommand& c, BoundStrokes& bound) {
  CanvasPipelines& p = canvas.gpu.pipelines;
  const bool neighbour = c.page < canvas.neighbours.size();
  switch (c.op) {
    case DrawOp::BindCamera:
      set_bind_group(pass, 0, neighbour ? canvas.neighbours[c.page].camera_bind_group : p.camera_bind_group);
      break;
    case DrawOp::Paper:
      set_pipeline(pass, p.background);
      set_vertex_buffer(pass, neighbour ? canvas.neighbours[c.page].paper_buffer : p.paper_quad_buffer);
      draw(pass, c.first, c.end);
      break;
    case DrawOp::Pattern:
      set_pipeline(pass, p.pattern);
      set_vertex_buffer(pass, neighbour ? *canvas.neighbours[c.page].pattern_buffer : p.pattern_quad_buffer);
      draw(pass, c.first, c.end);
      break;
    case DrawOp::Pictures:
      draw_layer_pictures(canvas, pass, c.index);
      break;
    case DrawOp::InkPipeline:
      set_pipeline(pass, p.ink_strip);
      break;
    case DrawOp::StrokeBuffer: {
      const StrokeMeshSet& set = neighbour ? canvas.neighbours[c.page].stroke_meshes : canvas.stroke_meshes;
      const StrokeMesh& mesh = set.meshes[c.index];
      bound.mesh = &mesh;
      bound.level = mesh_draw_level(mesh, canvas_lod_level(canvas));
      set_vertex_buffer(pass, bound.level > 0 ? mesh.levels[bound.level - 1].buffer : mesh.buffer);
      break;
    }
    case DrawOp::StencilReset:
      set_pipeline(pass, p.stencil_reset);
      draw(pass, 0, 3);
      set_pipeline(pass, p.ink_strip);
      break;
    case DrawOp::StencilReference:
      set_stencil_reference(pass, c.index);
      break;
    case DrawOp::Draw:
      return draw_stroke(canvas, pass, c, bound);
    case DrawOp::LiveBuffer:
      bound = BoundStrokes{};
      set_vertex_buffer(pass, p.live_stroke_buffer);
      break;
    case DrawOp::CopyCache:
      set_pipeline(pass, p.copy_cache);
      glActiveTexture(GL_TEXTURE0 + kImageTextureUnit);
      glBindTexture(GL_TEXTURE_2D, canvas.gpu.ink_cache->texture.get());
      glBindSampler(kImageTextureUnit, 0);
      draw(pass, c.first, c.end);
      break;
    case DrawOp::DragTransform:
      for (Pipeline* ink : {&p.ink_strip, &p.ink_strip_opaque}) {
        set_drag_transform(pass, *ink, c.index != 0 ? canvas.dragged.transform : kIdentityAffine);
      }
      break;
    case DrawOp::Preview:
      draw_picture(canvas, pass, canvas.gpu.ink_preview->texture, c, false);
      break;
    case DrawOp::DragPicture:
      draw_picture(canvas, pass, canvas.gpu.drag_picture->target.texture, c, true);
      break;
  }
  return 0;
}

// An ink pass's commands, waiting for the GPU after every kInkFlushVertices vertices drawn so
// that a software renderer's queue stays short.
void execute_ink_commands(Canvas& canvas, RenderPass& pass, std::span<const DrawCommand> commands) {
  uint64_t unflushed = 0;
  BoundStrokes bound;
  for (const DrawCommand& c : commands) {
    unflushed += execute(canvas, pass, c, bound);
    if (unflushed < kInkFlushVertices) continue;
    glFinish();
    unflushed = 0;
  }
}

// Buffers are released and made between frames, and GL may give a new buffer a released one's
// name; a pipeline that skips pointing its attributes at a buffer of the name it already points
// at would then read the released buffer. Each frame points every pipeline afresh.
void forget_pointed_buffers(CanvasPipelines& p) {
  for (Pipeline* pipeline : {&p.ink_strip, &p.ink_strip_opaque, &p.stencil_reset, &p.background, &p.pattern, &p.image}) {
    pipeline->pointed_buffer = 0;
    pipeline->pointed_offset = 0;
  }
}

// The texture, framebuffer and contents of two pictures of one size trade places.
void swap_pictures(InkCache& a, InkCache& b) {
  std::swap(a.texture, b.texture);
  std::swap(a.framebuffer, b.framebuffer);
  std::swap(a.holds, b.holds);
  std::swap(a.unfilled_from, b.unfilled_from);
}

// True when this frame shows the ink preview instead of the cache: the cache does not hold the
// whole of `key` yet and the preview holds what it shows seen from elsewhere. A cache that held
// a whole picture when only the view moved becomes the preview, and is drawn again from nothing.
bool show_ink_preview(CanvasGpu& gpu, const InkCacheKey& key) {
  InkCache& cache = *gpu.ink_cache;
  const bool whole = cache.holds.has_value() && !cache.unfilled_from;
  if (whole && *cache.holds == key) return false;
  InkCache* preview = gpu.ink_preview ? &*gpu.ink_preview : nullptr;
  if (preview != nullptr && preview->holds == key && !preview->unfilled_from) {
    // Back where the preview was drawn (a zoom undone): it is the sharp picture.
    swap_pictures(cache, *preview);
    return false;
  }
  if (whole && view_moved_only(*cache.holds, key)) {
    if (!gpu.ink_preview) gpu.ink_preview = create_ink_cache(cache.width, cache.height, cache.internal_format);
    swap_pictures(cache, *gpu.ink_preview);
    cache.holds.reset();
    cache.unfilled_from.reset();
    preview = &*gpu.ink_preview;
  }
  return preview != nullptr && preview->holds && !preview->unfilled_from && view_moved_only(*preview->holds, key);
}

std::array<uint32_t, 8> camera_bits_of(const CanvasView& view) {
  const CameraUniforms camera = camera_uniforms(view);
  std::array<uint32_t, 8> bits{};
  static_assert(sizeof camera == sizeof bits);
  std::memcpy(bits.data(), &camera, sizeof camera);
  return bits;
}

// A page drawn ahead that is now current under the view it was drawn for becomes the ink cache's
// picture instead of the page being drawn. Only a page with nothing more on screen qualifies:
// no neighbours, no pictures or text boxes, no drag.
void take_page_picture(Canvas& canvas, const InkCacheKey& key) {
  InkCache& cache = *canvas.gpu.ink_cache;
  if ((cache.holds == key && !cache.unfilled_from) || !canvas.shown_page || !key.neighbours.empty() ||
      !key.left_out.empty() || !key.picture_textures.empty()) {
    return;
  }
  for (auto it = canvas.page_pictures.begin(); it != canvas.page_pictures.end(); ++it) {
    if (it->page != *canvas.shown_page || it->camera_bits != key.camera_bits || it->target.width != cache.width ||
        it->target.height != cache.height || it->target.internal_format != cache.internal_format) {
      continue;
    }
    std::swap(cache.texture, it->target.texture);
    std::swap(cache.framebuffer, it->target.framebuffer);
    cache.holds = key;
    cache.unfilled_from.reset();
    canvas.page_pictures.erase(it);  // it holds what the cache held
    return;
  }
}

bool drawable_ahead(const Page& page) {
  if (!page.loaded || page.geometry_dirty || page.geometry_released || page.pdf_background ||
      page.ranges.size() != page.strokes.size() || page.vertex_count > kInkPassVertexBudget) {
    return false;
  }
  return std::none_of(page.strokes.begin(), page.strokes.end(), [](const Stroke& s) { return s.has_box(); });
}

// Draws the page into `picture` as the ink pass would were it current: its record goes up as the
// only neighbour at no offset for the pass (the neighbours shown are put back after it).
void draw_page_picture(Canvas& canvas, const Page& page, PagePicture& picture) {
  CanvasGpu& gpu = canvas.gpu;
  std::vector<NeighbourPage> shown = std::move(canvas.neighbours);
  canvas.neighbours.clear();
  canvas.neighbours.push_back(build_page_ahead(canvas, page));
  const NeighbourPage& record = canvas.neighbours[0];
  PageDraw d;
  d.pattern_vertices =
      record.pattern_buffer ? static_cast<uint32_t>(record.pattern_buffer->size / sizeof(PatternVertex)) : 0;
  d.picture_list = UINT32_MAX;  // no list: the page has no pictures
  add_meshes(d, record.stroke_meshes);
  std::vector<DrawCommand> commands;
  plan_canvas_pass(std::span<const PageDraw>(&d, 1), 0, commands);
  forget_pointed_buffers(gpu.pipelines);
  RenderPassDesc desc = canvas_pass_desc(gpu, ink_cache_view(picture.target), canvas_clear_colour(canvas.view.paper_colour));
  desc.label = "Page Ahead Render Pass";
  RenderPass pass = begin_render_pass(desc);
  execute_ink_commands(canvas, pass, commands);
  end_render_pass(pass);
  picture.record = std::move(canvas.neighbours[0]);  // its buffers go to the page when it is turned to
  canvas.neighbours = std::move(shown);
  ++picture.target.draws;
}

DragPictureKey drag_picture_key(const Canvas& canvas) {
  DragPictureKey k;
  k.notebook = canvas.notebook;
  k.page_id = canvas.shown_page ? canvas.shown_page->page_id : 0;
  k.ids = canvas.dragged.ids;
  k.ranges = canvas.dragged.ranges;
  k.press = canvas.dragged.press;
  const CameraUniforms camera = camera_uniforms(canvas.view);
  static_assert(sizeof camera == sizeof k.camera_bits);
  std::memcpy(k.camera_bits.data(), &camera, sizeof camera);
  k.width = canvas.gpu.ink_cache->width;
  k.height = canvas.gpu.ink_cache->height;
  return k;
}

// The picture of a running move's strokes, drawn when the drag or the view changed. Its target
// needs an alpha channel: a multisampled target without one gets a companion of its own.
void prepare_drag_picture(Canvas& canvas, std::span<const OverlayStroke> dragged) {
  CanvasGpu& gpu = canvas.gpu;
  DragPictureKey key = drag_picture_key(canvas);
  if (gpu.drag_picture && gpu.drag_picture->key == key) return;
  MsaaTarget* msaa = gpu.msaa_view ? &*gpu.msaa_view : nullptr;
  if (msaa != nullptr && msaa->internal_format == GL_RGB8) {
    if (!gpu.picture_msaa) gpu.picture_msaa = create_msaa_target(gpu.device, gpu.surface_state.config, gpu.sample_count, GL_RGBA8);
    msaa = gpu.picture_msaa ? &*gpu.picture_msaa : nullptr;
  }
  const GLenum cache_format = gpu.ink_cache->internal_format;
  const GLenum format = msaa != nullptr ? msaa->internal_format : cache_format == GL_RGB8 ? GL_RGBA8 : cache_format;
  if (!gpu.drag_picture || gpu.drag_picture->target.internal_format != format ||
      gpu.drag_picture->target.width != key.width || gpu.drag_picture->target.height != key.height) {
    gpu.drag_picture.emplace(CanvasGpu::DragPicture{create_ink_cache(key.width, key.height, format), {}, {}});
  }
  CanvasGpu::DragPicture& picture = *gpu.drag_picture;
  std::vector<DrawCommand> commands;
  const auto current = static_cast<uint32_t>(canvas.neighbours.size());
  plan_drag_picture_pass(current, dragged, commands);
  forget_pointed_buffers(gpu.pipelines);
  RenderPassDesc desc = canvas_pass_desc(gpu, ink_cache_view(picture.target), {0, 0, 0, 0});
  desc.label = "Drag Picture Render Pass";
  desc.msaa = msaa;
  RenderPass pass = begin_render_pass(desc);
  BoundStrokes bound;
  for (const DrawCommand& c : commands) execute(canvas, pass, c, bound);
  end_render_pass(pass);
  picture.key = std::move(key);
  picture.camera = camera_uniforms(canvas.view);
  ++picture.target.draws;
}

}  // namespace

void follow_selection_drag(Canvas& canvas, Page& page, Selection& selection) {
  DraggedStrokes next;
  bool boxes = false;
  std::optional<Affine2> transform = selection_drag_transform(selection);
  next.moved = transform.has_value();
  // A move is lifted into its picture at the press, where it stands: the frame after the press
  // draws the page without its strokes and their picture, so that the moves only shift the
  // picture. On a software renderer those two passes take the better part of a second with a
  // full page; in the first move's frame they held the pointer up.
  if (!transform && selection.drag.is<SelectionDrag::Move>()) transform = kIdentityAffine;
  if (transform && !page.geometry_dirty && page.ranges.size() == page.strokes.size()) {
    if (const auto* move = selection.drag.get_if<SelectionDrag::Move>()) {
      next.moved_only = true;
      next.press = move->start;
    }
    const std::unordered_set<uint64_t> wanted(selection.ids.begin(), selection.ids.end());
    for (size_t i = 0; i < page.strokes.size(); ++i) {
      if (!wanted.contains(page.strokes[i].id)) continue;
      next.ids.push_back(page.strokes[i].id);
      next.ranges.push_back(page.ranges[i]);
      boxes = boxes || page.strokes[i].has_box();
    }
    std::sort(next.ids.begin(), next.ids.end());
    next.transform = *transform;
  }

  // A drag that ended outside the release settled its vertices on the CPU; the buffers still
  // hold them where the press was, so the page is uploaded once more. A press that never moved
  // changed nothing: the buffers hold the strokes where they stand.
  if (canvas.dragged.active() && canvas.dragged.moved && !next.active()) page.geometry_dirty = true;
  // The gesture's copies get the vertices the buffers hold for them in the frame after the
  // press, before the pointer moves: the release gives them to the page strokes, moved. Read in
  // the first move's frame, tens of megabytes held that move up. Tried until a move is shown
  // (a dense page's coarse buffers have nothing to read), not in every frame of the drag.
  std::vector<Stroke>* snapshot = selection.drag.snapshot();
  if (snapshot != nullptr && !canvas.dragged.moved && !page.geometry_dirty &&
      page.ranges.size() == page.strokes.size() &&
      std::any_of(snapshot->begin(), snapshot->end(), [](const Stroke& s) { return s.vertices_released; })) {
    std::vector<uint64_t> ids;
    ids.reserve(snapshot->size());
    for (const Stroke& s : *snapshot) ids.push_back(s.id);
    std::sort(ids.begin(), ids.end());
    restore_held_strokes(canvas, page, *snapshot, ids);
  }
  canvas.dragged = std::move(next);
  if (!canvas.dragged.moved_only) {
    // Its picture goes with the move; the next move draws one of its own.
    canvas.gpu.drag_picture.reset();
    canvas.gpu.picture_msaa.reset();
  }
  if (page.geometry_dirty) {
    canvas.sync_renderer_page(page);
  } else if (boxes) {
    replace_current_quads(canvas.image_layer.lists,
                          prepare_text_textures(canvas, page, canvas.editing_text_id.has_value(),
                                                canvas.editing_text_id.value_or(0)));
  }
}

void draw_ink_cache(Canvas& canvas, std::span<const PageDraw> pages) {
  CanvasGpu& gpu = canvas.gpu;
  InkCache& cache = *gpu.ink_cache;
  InkCacheKey key = ink_cache_key(canvas, cache);
  // Where the current page's strokes are taken up again: the rest of a fill in steps, and the
  // strokes appended since (a fill under way starts before them).
  std::optional<uint32_t> from;
  if (cache.holds == key) {
    if (!cache.unfilled_from || pages.empty()) return;
    from = cache.unfilled_from;
  } else if (cache.holds && !pages.empty()) {
    from = appended_strokes_from(*cache.holds, key);
    if (from && cache.unfilled_from) from = std::min(*from, *cache.unfilled_from);
  }
  // With several samples the pass starts from the cache copied into the multisampled target;
  // GL cannot read the texture it draws into, so with one sample it keeps the cache's colour.
  const bool copy_cache = gpu.msaa_view.has_value();
  const auto current = static_cast<uint32_t>(pages.size() - 1);
  const uint32_t budget = exact_budget(canvas, canvas.ink_pass_budget);
  cache.unfilled_from = from ? plan_append_pass(current, pages.back(), *from, copy_cache, canvas.draw_commands, budget)
                             : plan_canvas_pass(pages, 0, canvas.draw_commands, budget);
  forget_pointed_buffers(gpu.pipelines);
  RenderPassDesc desc = canvas_pass_desc(gpu, ink_cache_view(cache), canvas_clear_colour(canvas.view.paper_colour));
  desc.label = from ? "Ink Cache Append Pass" : "Ink Cache Render Pass";
  desc.keep_colour = from && !copy_cache;
  RenderPass pass = begin_render_pass(desc);
  execute_ink_commands(canvas, pass, canvas.draw_commands);
  end_render_pass(pass);
  cache.holds = std::move(key);
  ++(from ? cache.appends : cache.draws);
}

bool ink_cache_filling(const Canvas& canvas) {
  return canvas.gpu.ink_cache && (canvas.gpu.ink_cache->unfilled_from.has_value() || canvas.gpu.ink_owed);
}

void draw_owed_ink(Canvas& canvas) {
  if (!canvas.gpu.ink_owed || !canvas.gpu.ink_cache) return;
  canvas.gpu.ink_owed = false;
  draw_ink_cache(canvas, pages_to_draw(canvas));
}

std::optional<FrameResult> frame_result_for(AcquireOutcome outcome) {
  switch (outcome) {
    case AcquireOutcome::Good:
    case AcquireOutcome::Suboptimal: return std::nullopt;  // a suboptimal surface is drawn as it is
    case AcquireOutcome::Timeout: return FrameResult::Timeout;
    case AcquireOutcome::Occluded: return FrameResult::Done;
    case AcquireOutcome::Outdated:
    case AcquireOutcome::Lost: return FrameResult::Reconfigure;
  }
  return FrameResult::Reconfigure;
}

std::optional<Instant> draw_pages_ahead(Canvas& canvas, std::span<const Page* const> pages, Instant now) {
  if (!canvas.gpu.ink_cache || !canvas.shown_page) return std::nullopt;
  AheadView& ahead = canvas.ahead;
  const std::array<uint32_t, 8> bits = camera_bits_of(canvas.view);
  if (ahead.current != canvas.shown_page || ahead.camera_bits != bits) {
    ahead = AheadView{canvas.shown_page, bits, now, {}};
    std::erase_if(canvas.page_pictures, [&](const PagePicture& p) { return p.camera_bits != bits; });
  }
  // Pictures of pages no longer next to the current one go.
  std::erase_if(canvas.page_pictures, [&](const PagePicture& p) {
    return std::none_of(pages.begin(), pages.end(), [&](const Page* q) { return q != nullptr && q->id == p.page.page_id; });
  });
  if (now - ahead.since < kStillBeforeAhead) return ahead.since + kStillBeforeAhead;
  const InkCache& cache = *canvas.gpu.ink_cache;
  for (const Page* page : pages) {
    if (page == nullptr || std::find(ahead.done.begin(), ahead.done.end(), page->id) != ahead.done.end()) continue;
    ahead.done.push_back(page->id);
    if (!drawable_ahead(*page)) continue;
    const NeighbourKey key = neighbour_key(*page, canvas.notebook, canvas.view.paper_colour, canvas.pattern_colour);
    auto slot = std::find_if(canvas.page_pictures.begin(), canvas.page_pictures.end(),
                             [&](const PagePicture& p) { return p.page.page_id == page->id; });
    if (slot != canvas.page_pictures.end() && slot->page == key && slot->camera_bits == bits) continue;
    if (slot == canvas.page_pictures.end() || slot->target.width != cache.width || slot->target.height != cache.height ||
        slot->target.internal_format != cache.internal_format) {
      if (slot != canvas.page_pictures.end()) canvas.page_pictures.erase(slot);
      canvas.page_pictures.push_back(
          PagePicture{create_ink_cache(cache.width, cache.height, cache.internal_format), {}, {}, std::nullopt});
      slot = canvas.page_pictures.end() - 1;
    }
    draw_page_picture(canvas, *page, *slot);
    slot->page = key;
    slot->camera_bits = bits;
    return now;  // one page a call
  }
  return std::nullopt;
}

std::optional<Instant> upload_pages_ahead(Canvas& canvas, std::span<const Page* const> pages, Instant now) {
  if (!canvas.shown_page) return std::nullopt;
  AheadView& ahead = canvas.ahead;
  const std::array<uint32_t, 8> bits = camera_bits_of(canvas.view);
  // The records keep no camera (a neighbour's is written when it is drawn): a moved view keeps
  // them, and starts the wait again, so that nothing is uploaded while the view moves.
  if (ahead.current != canvas.shown_page || ahead.camera_bits != bits) ahead = AheadView{canvas.shown_page, bits, now, {}};
  const auto key_of = [&](const Page& page) {
    return neighbour_key(page, canvas.notebook, canvas.view.paper_colour, canvas.pattern_colour);
  };
  std::erase_if(canvas.uploaded_ahead, [&](const NeighbourPage& n) {
    return std::none_of(pages.begin(), pages.end(), [&](const Page* q) { return q != nullptr && key_of(*q) == n.key; });
  });
  if (now - ahead.since < kStillBeforeAhead) return ahead.since + kStillBeforeAhead;
  for (const Page* page : pages) {
    if (page == nullptr || std::find(ahead.done.begin(), ahead.done.end(), page->id) != ahead.done.end()) continue;
    ahead.done.push_back(page->id);
    if (!page->loaded || page->geometry_dirty || page->geometry_released || page->ranges.size() != page->strokes.size() ||
        page->vertex_count > kInkPassVertexBudget || page->vertex_count == 0) {
      continue;
    }
    const NeighbourKey key = key_of(*page);
    if (std::any_of(canvas.uploaded_ahead.begin(), canvas.uploaded_ahead.end(),
                    [&](const NeighbourPage& n) { return n.key == key; })) {
      continue;
    }
    canvas.uploaded_ahead.push_back(build_page_ahead(canvas, *page));
    return now;  // one page a call
  }
  return std::nullopt;
}

void draw_layer_pictures(Canvas& canvas, RenderPass& pass, size_t k) {
  ImageLayer& layer = canvas.image_layer;
  const auto& layers = layer.lists.layers;
  if (!layer.vertex_buffer || k >= layers.size() || layers[k].empty() || layer.lists.pictures_changed) return;
  const size_t base = quads_before(layers, k);
  set_pipeline(pass, canvas.gpu.pipelines.image);
  set_vertex_buffer(pass, *layer.vertex_buffer);
  for (size_t w = 0; w < layers[k].size(); ++w) {
    const CachedTexture* texture = quad_texture(layer, layers[k][w]);
    if (texture == nullptr) continue;
    set_bind_group(pass, 1, texture->bind_group);
    const auto first = static_cast<uint32_t>(6 * (base + w));
    draw(pass, first, first + 6);
  }
}

FrameResult render_frame(Canvas& canvas, UiRenderer* ui) {
  if (ui != nullptr) ui->apply_texture_updates();
  CanvasGpu& gpu = canvas.gpu;
  if (!gpu.surface) {
    if (ui != nullptr) ui->apply_texture_frees();
    return FrameResult::Done;
  }
  const AcquiredTexture frame = acquire_texture(*gpu.surface);
  if (const std::optional<FrameResult> stop = frame_result_for(frame.outcome)) return *stop;

  if (ui != nullptr) ui->prepare();

  const std::vector<PageDraw> pages = pages_to_draw(canvas);
  // A view that only moved is answered at once from the last whole picture, moved and scaled;
  // the cache is drawn for it once this frame is shown (draw_owed_ink), and the next frame shows
  // it sharp.
  const InkCacheKey key = ink_cache_key(canvas, *gpu.ink_cache);
  take_page_picture(canvas, key);
  // A frame after one that showed the preview without the owed ink drawn since draws it first.
  const bool preview = show_ink_preview(gpu, key) && !gpu.ink_owed;
  if (!preview) draw_ink_cache(canvas, pages);
  const PageDraw& current = pages.back();
  std::vector<OverlayStroke> dragged;
  if (canvas.dragged.active()) dragged = locate_dragged_strokes(canvas.dragged.ranges, current.mesh_first, current.meshes);
  const bool drag_picture = canvas.dragged.active() && canvas.dragged.moved_only;
  if (drag_picture) prepare_drag_picture(canvas, dragged);
  // A live stroke alone changes only the pixels it covers: the window takes the cache as it is,
  // and the pass redraws those pixels alone. Where the window still shows the last frame and
  // that was the same cache under the same interface, only the rectangle the live stroke covers
  // now or covered then is drawn at all.
  const bool live_only = !preview && !canvas.dragged.active();
  std::optional<PixelRect> live_rect;
  if (live_only) {
    const std::span<const Vertex> live(canvas.live.live_vertices.data(),
                                       std::min<size_t>(canvas.live.live_vertex_count, canvas.live.live_vertices.size()));
    live_rect = strip_pixel_rect(live, camera_uniforms(canvas.view), frame.view.width, frame.view.height,
                                 kLiveStrokeMargin);
  }
  const bool with_ui = ui != nullptr && ui->has_primitives();
  const InkCache& cache = *gpu.ink_cache;
  const ShownFrame next{true, cache.draws + cache.appends, cache.texture.get(), with_ui ? std::optional<uint64_t>(ui->picture()) : std::nullopt, frame.view.width,
                        frame.view.height, live_rect, with_ui ? ui->parts() : std::vector<UiPart>{}};
  const bool cache_and_live_only = live_only && !cache.unfilled_from;
  // With several samples the pass resolves its whole target; the rectangle alone is not kept.
  const bool preserved = gpu.surface->preserved && !gpu.msaa_view;
  const std::optional<PixelRect> part = frame_damage(FrameDamageInputs{preserved, cache_and_live_only, gpu.shown, next});
  const bool part_empty = part && ((*part)[2] <= 0 || (*part)[3] <= 0);
  std::optional<PixelRect> damaged = part;
  if (live_only && !part) {
    copy_ink_cache(cache, frame.view);
    damaged = live_rect;
  }
  // Only the interface changed (a key in a text box, the caret's blink): the cache's pixels
  // under it are copied back, as a whole window's would be, and no pass is drawn.
  const bool copy_part = part && !part_empty && cache_and_live_only && !live_rect && !gpu.shown.live;
  if (copy_part) copy_ink_cache(cache, frame.view, *part);
  if (!copy_part && (part ? !part_empty : (!live_only || damaged))) {
    std::array<PictureVertex, 12> quads{};
    if (preview) {
      CameraUniforms taken;
      std::memcpy(&taken, gpu.ink_preview->holds->camera_bits.data(), sizeof taken);
      const std::array<PictureVertex, 6> q = window_picture_quad(taken, kIdentityAffine);
      std::copy(q.begin(), q.end(), quads.begin());
    }
    if (drag_picture) {
      const std::array<PictureVertex, 6> q = window_picture_quad(gpu.drag_picture->camera, canvas.dragged.transform);
      std::copy(q.begin(), q.end(), quads.begin() + 6);
    }
    if (preview || drag_picture) write_buffer(gpu.picture_quads, 0, std::span<const PictureVertex>(quads));
    std::vector<DrawCommand> commands;
    plan_overlay_pass(static_cast<uint32_t>(pages.size() - 1),
                      drag_picture ? std::span<const OverlayStroke>{} : std::span<const OverlayStroke>(dragged),
                      canvas.live.live_vertex_count, commands, OverlayPictures{preview, drag_picture});
    forget_pointed_buffers(gpu.pipelines);
    RenderPassDesc desc = canvas_pass_desc(gpu, frame.view, canvas_clear_colour(canvas.view.paper_colour));
    desc.scissor = damaged;
    RenderPass pass = begin_render_pass(desc);
    BoundStrokes bound;
    for (const DrawCommand& c : commands) execute(canvas, pass, c, bound);
    end_render_pass(pass);
  }

  if (with_ui && !part_empty) ui->draw(frame.view, part);
  // A dense page's last ink is drawn: what its upload and drawing left free goes back before
  // the page is shown, so that it never stands on the screen beside hundreds of free megabytes.
  // The present waits for the drawing anyway; the renderer frees its binning memory once done.
  if (canvas.trim_when_ink_drawn && !preview && !cache.unfilled_from) {
    glFinish();
    (void)trim_heap();
    canvas.trim_when_ink_drawn = false;
  }
  present(*gpu.surface);
  gpu.shown = next;
  gpu.shown.known = cache_and_live_only;
  gpu.ink_owed = preview;
  if (ui != nullptr) ui->apply_texture_frees();
  return FrameResult::Done;
}

}  // namespace tavrin::gpu
