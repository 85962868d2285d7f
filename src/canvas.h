// The canvas: the window it draws into, its viewport and the GPU half (device, surface,
// targets, pipelines). Made once at start-up; the surface goes on suspend and comes back on
// resume, everything else lives as long as the canvas.
//
// What is here so far draws the current page's paper and pattern; the page's strokes,
// pictures, neighbours and the live stroke join it with the page model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "gpu/canvas_gpu.h"
#include "live_stroke.h"
#include "platform/window.h"
#include "viewport.h"

namespace tavrin {

struct Canvas {
  // Declared first so it goes last: the GPU objects below are made on the window's display.
  std::shared_ptr<platform::Window> window;
  CanvasView view;
  gpu::CanvasGpu gpu;
  LiveStroke live;  // the stroke under the pen and the style the tools load into it
};

// The colour around the pages by paper colour (0 white, 1 cream, 2 pink, 3 dark grey, 4 black),
// written without conversion into the non-sRGB target.
std::array<float, 4> canvas_clear_colour(uint8_t paper_colour);

// Writes the camera of the current page from the viewport.
void update_camera(Canvas& canvas);

// Nothing for a zero side; otherwise records the size, reconfigures the surface and its
// targets and refits the page, then writes the camera.
void configure_surface(Canvas& canvas, uint32_t width, uint32_t height);

// What render_frame asks of its caller.
enum class FrameResult : uint8_t {
  Reconfigure = 0,  // outdated, lost or another acquisition failure
  Timeout = 1,
  Done = 2,  // also when nothing was drawn (no surface, occluded)
};

// One frame: acquires the surface, clears, draws the page, then `draw_over` (the interface) into
// the same framebuffer, and presents.
FrameResult render_frame(Canvas& canvas, const std::function<void()>& draw_over = {});

}  // namespace tavrin
