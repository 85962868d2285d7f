/*
 * Draws a frame of the canvas and keeps the camera buffer in step with the viewport. Until
 * configure_surface has led to a surface, render_frame draws nothing. Other changes to the view
 * need their own call of update_camera, as render_frame binds the camera without rewriting it.
 * Each drawn frame goes in a fixed order: acquire, clear, paper, pattern, interface, present.
 */
#include "canvas.h"

#include "i18n.h"

namespace tavrin {

std::array<float, 4> canvas_clear_colour(uint8_t paper_colour) {
  switch (paper_colour) {
    case 3: return {0.05070872f, 0.05070872f, 0.061008535f, 1.0f};
    case 4: return {0.18974826f, 0.18974826f, 0.20598415f, 1.0f};
    // The light papers 0 to 2 share this colour, and so does an unknown value.
    default: return {0.43662703f, 0.43662703f, 0.4613561f, 1.0f};
  }
}

void update_camera(Canvas& canvas) {
  gpu::write_camera(canvas.gpu.pipelines.camera_buffer, camera_uniforms(canvas.view));
}

void configure_surface(Canvas& canvas, uint32_t width, uint32_t height) {
  const std::string hint(tr(no_adapter_message()));
  if (gpu::configure_surface(canvas.gpu, canvas.view, width, height, hint)) update_camera(canvas);
}

FrameResult render_frame(Canvas& canvas, const std::function<void()>& draw_over) {
  gpu::CanvasGpu& g = canvas.gpu;
  if (!g.surface) return FrameResult::Done;
  const gpu::AcquiredTexture frame = gpu::acquire_texture(*g.surface);
  switch (frame.outcome) {
    case gpu::AcquireOutcome::Good:
    case gpu::AcquireOutcome::Suboptimal: break;
    case gpu::AcquireOutcome::Timeout: return FrameResult::Timeout;
    case gpu::AcquireOutcome::Occluded: return FrameResult::Done;
    default: return FrameResult::Reconfigure;
  }
  gpu::RenderPass pass =
      gpu::begin_render_pass(gpu::canvas_pass_desc(g, frame.view, canvas_clear_colour(canvas.view.paper_colour)));
  gpu::set_bind_group(pass, 0, g.pipelines.camera_bind_group);
  gpu::set_pipeline(pass, g.pipelines.background);
  gpu::set_vertex_buffer(pass, g.pipelines.paper_quad_buffer);
  gpu::draw(pass, 0, 6);
  const auto pattern_count = static_cast<uint32_t>(g.pipelines.pattern_vertices.size());
  if (pattern_count > 0) {
    gpu::set_pipeline(pass, g.pipelines.pattern);
    gpu::set_vertex_buffer(pass, g.pipelines.pattern_quad_buffer);
    gpu::draw(pass, 0, pattern_count);
  }
  gpu::end_render_pass(pass);
  if (draw_over) {
    // The interface draws with its own GL calls after the pass has ended, so target and viewport
    // are set for it here. Binding 0 afterwards keeps later GL calls from landing in the frame's
    // framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.view.framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(frame.view.width), static_cast<GLsizei>(frame.view.height));
    draw_over();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  gpu::present(*g.surface);
  return FrameResult::Done;
}

}  // namespace tavrin
