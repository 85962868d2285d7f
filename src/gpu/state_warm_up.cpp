#include "gpu/state_warm_up.h"

#include <array>
#include <vector>

#include "gpu/gl.h"
#include "gpu/pipeline.h"

namespace tavrin::gpu {
namespace {

// Vertices all at the origin: every triangle drawn from them has no area and covers no pixel,
// while the draw makes the renderer generate its code for the state as a real draw would. (An
// empty scissor would not do: the renderer generates other code under a scissor.)
constexpr uint32_t kWarmVertices = 16;
constexpr uint64_t kWarmBufferBytes = kWarmVertices * 64;  // room for the largest vertex layout

// The vertices drawn: the ink strips also read the two before and after each one.
constexpr uint32_t kFirst = 4;
constexpr uint32_t kEnd = 10;

Buffer zero_vertex_buffer() {
  Buffer b = create_buffer("Warm-up Vertex Buffer", kWarmBufferBytes, kBufferVertex | kBufferCopyDst);
  const std::vector<std::byte> zeros(kWarmBufferBytes);
  write_buffer(b, 0, std::span<const std::byte>(zeros));
  return b;
}

RenderPass begin_warm_pass(CanvasGpu& gpu, const SurfaceView& target, const char* label) {
  RenderPassDesc desc = canvas_pass_desc(gpu, target, {0, 0, 0, 0});
  desc.label = label;
  desc.keep_colour = true;
  return begin_render_pass(desc);
}

void draw_nothing(RenderPass& pass, Pipeline& pipeline, const Buffer& zeros) {
  set_pipeline(pass, pipeline);
  set_vertex_buffer(pass, zeros);
  draw(pass, kFirst, kEnd);
}

void draw_strips(CanvasPipelines& p, RenderPass& pass, const Buffer& zeros) {
  for (Pipeline* ink : {&p.ink_strip, &p.ink_strip_opaque}) {
    set_pipeline(pass, *ink);
    set_stencil_reference(pass, 1);
    set_vertex_buffer(pass, zeros);
    draw(pass, kFirst, kEnd);
  }
}

// Writes no colour: it sets the stencil, which every pass clears when it begins.
void draw_stencil_reset(CanvasPipelines& p, RenderPass& pass) {
  set_pipeline(pass, p.stencil_reset);
  draw(pass, 0, 3);
}

// The ink pass: pages under the canvas's camera and a neighbour's, before and after a stencil
// reset, as a pass over several pages draws them (the renderer tells these apart).
void warm_ink_pass(Canvas& canvas, const Buffer& zeros) {
  CanvasGpu& gpu = canvas.gpu;
  CanvasPipelines& p = gpu.pipelines;
  Buffer camera = create_buffer("Warm-up Camera Buffer", sizeof(CameraUniforms), kBufferUniform | kBufferCopyDst);
  write_camera(camera, camera_uniforms(canvas.view));
  const BindGroup neighbour = uniform_bind_group("Warm-up Camera Bind Group", camera);
  RenderPass pass = begin_warm_pass(gpu, ink_cache_view(*gpu.ink_cache), "Warm-up Ink Pass");
  const std::array<const BindGroup*, 4> cameras{&neighbour, &p.camera_bind_group, &neighbour, &p.camera_bind_group};
  for (const BindGroup* c : cameras) {
    set_bind_group(pass, 0, *c);
    draw_nothing(pass, p.background, zeros);
    draw_nothing(pass, p.pattern, zeros);
    draw_strips(p, pass, zeros);
    draw_stencil_reset(p, pass);
  }
  end_render_pass(pass);
}

// The window's passes, a group each: the moved picture a zoom shows first (the cache smoothly
// sampled); the drag picture (premultiplied); the live stroke.
void warm_window_pass(Canvas& canvas, size_t group, const Buffer& zeros) {
  CanvasGpu& gpu = canvas.gpu;
  CanvasPipelines& p = gpu.pipelines;
  const AcquiredTexture frame = acquire_texture(*gpu.surface);
  if (frame.outcome != AcquireOutcome::Good && frame.outcome != AcquireOutcome::Suboptimal) return;
  RenderPass pass = begin_warm_pass(gpu, frame.view, "Warm-up Window Pass");
  set_bind_group(pass, 0, p.camera_bind_group);
  if (group == 1 || group == 2) {
    set_pipeline(pass, p.image);
    if (group == 2) glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0 + kImageTextureUnit);
    glBindTexture(GL_TEXTURE_2D, gpu.ink_cache->texture.get());
    glBindSampler(kImageTextureUnit, gpu.picture_sampler.name.get());
    set_vertex_buffer(pass, zeros);
    draw(pass, kFirst, kEnd);
    glBindSampler(kImageTextureUnit, 0);
  } else {
    draw_strips(p, pass, zeros);
    draw_stencil_reset(p, pass);
    draw_strips(p, pass, zeros);
  }
  end_render_pass(pass);
}

}  // namespace

bool warm_up_next_group(Canvas& canvas) {
  if (!warm_up_owed(canvas) || !canvas.gpu.ink_cache || !canvas.gpu.surface) return false;
  const Buffer zeros = zero_vertex_buffer();
  if (canvas.warmed_groups == 0) {
    warm_ink_pass(canvas, zeros);
  } else {
    warm_window_pass(canvas, canvas.warmed_groups, zeros);
  }
  ++canvas.warmed_groups;
  return true;
}

}  // namespace tavrin::gpu
