#include "gpu/frame_render.h"

#include <algorithm>

namespace tavrin::gpu {

namespace {

void add_meshes(PageDraw& draw, const StrokeMeshSet& set) {
  const size_t n = std::min(set.used, set.meshes.size());
  for (size_t i = 0; i < n; ++i) draw.meshes.emplace_back(set.meshes[i].ranges);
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
  return pages;
}

void execute(Canvas& canvas, RenderPass& pass, const DrawCommand& c) {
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
      set_vertex_buffer(pass, set.meshes[c.index].buffer);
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
      draw(pass, c.first, c.end);
      break;
    case DrawOp::LiveBuffer:
      set_vertex_buffer(pass, p.live_stroke_buffer);
      break;
  }
}

// Buffers are released and made between frames, and GL may give a new buffer a released one's
// name; a pipeline that skips pointing its attributes at a buffer of the name it already points
// at would then read the released buffer. Each frame points every pipeline afresh.
void forget_pointed_buffers(CanvasPipelines& p) {
  for (Pipeline* pipeline : {&p.ink_strip, &p.stencil_reset, &p.background, &p.pattern, &p.image}) {
    pipeline->pointed_buffer = 0;
    pipeline->pointed_offset = 0;
  }
}

}  // namespace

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

void draw_layer_pictures(Canvas& canvas, RenderPass& pass, size_t k) {
  ImageLayer& layer = canvas.image_layer;
  const auto& layers = layer.lists.layers;
  if (!layer.vertex_buffer || k >= layers.size() || layers[k].empty() || layer.lists.pictures_changed) return;
  const size_t base = quads_before(layers, k);
  set_pipeline(pass, canvas.gpu.pipelines.image);
  set_vertex_buffer(pass, *layer.vertex_buffer);
  for (size_t w = 0; w < layers[k].size(); ++w) {
    const TexturedQuad& quad = layers[k][w];
    auto it = layer.textures.find(texture_key(layer.lists, quad.key));
    if (it == layer.textures.end()) it = layer.textures.find(quad.key);
    if (it == layer.textures.end()) continue;
    set_bind_group(pass, 1, it->second.bind_group);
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
  plan_canvas_pass(pages, canvas.live.live_vertex_count, canvas.draw_commands);
  forget_pointed_buffers(gpu.pipelines);
  RenderPass pass = begin_render_pass(canvas_pass_desc(gpu, frame.view, canvas_clear_colour(canvas.view.paper_colour)));
  for (const DrawCommand& c : canvas.draw_commands) execute(canvas, pass, c);
  end_render_pass(pass);

  if (ui != nullptr && ui->has_primitives()) ui->draw(frame.view);
  present(*gpu.surface);
  if (ui != nullptr) ui->apply_texture_frees();
  return FrameResult::Done;
}

}  // namespace tavrin::gpu
