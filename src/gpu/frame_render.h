// One frame into the window: the canvas pass (neighbour pages, the current page, the live
// stroke) and then the user interface's pass, submitted and presented together.
#pragma once

#include <cstdint>

#include "gpu/canvas_renderer.h"
#include "gpu/pipeline.h"
#include "gpu/surface.h"

namespace tavrin::gpu {

// What the frame does after render_frame: reconfigure the surface (then sync the current page),
// report "Surface present timeout", or nothing.
enum class FrameResult : uint8_t { Reconfigure = 0, Timeout = 1, Done = 2 };

// The result for an acquisition that did not give a texture to draw into, or none to go on.
std::optional<FrameResult> frame_result_for(AcquireOutcome outcome);

// The GUI toolkit's renderer as the frame drives it.
class UiRenderer {
 public:
  virtual ~UiRenderer() = default;
  // Textures the toolkit created or changed this frame.
  virtual void apply_texture_updates() = 0;
  // Textures the toolkit no longer needs.
  virtual void apply_texture_frees() = 0;
  // Uploads vertex, index and uniform data for this frame's primitives.
  virtual void prepare() = 0;
  virtual bool has_primitives() const = 0;
  // Draws the primitives over the target's contents with one sample and no stencil.
  virtual void draw(const SurfaceView& target) = 0;
};

// Draws and presents one frame. Without a surface (suspended) nothing is drawn and the result
// is Done; an occluded window is Done without drawing as well. `ui` may be null: no interface.
FrameResult render_frame(Canvas& canvas, UiRenderer* ui);

// Draws the pictures, text boxes and PDF page of image list k: nothing while the layer has no
// vertex buffer, k has no list or an empty one, or pictures_changed is set. A quad is drawn
// with the texture of its cache key, or else of its plain key (a PDF page rendered at another
// size); without either it is not drawn.
void draw_layer_pictures(Canvas& canvas, RenderPass& pass, size_t k);

}  // namespace tavrin::gpu
