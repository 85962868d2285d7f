// The GPU half of the canvas: instance, adapter, device, the surface with its configuration, the
// multisampled and stencil targets, and the pipelines with their fixed objects. The canvas record
// holds one of these beside its `CanvasView` (viewport.h) and its page resources.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "gpu/canvas_shader.h"
#include "gpu/device.h"
#include "gpu/pipeline.h"
#include "gpu/surface.h"
#include "gpu/targets.h"
#include "render/frame_damage.h"
#include "render/gpu_config.h"
#include "render/viewport.h"

namespace tavrin::gpu {

struct CanvasGpu {
  // Declared in the order they are made; dropped the other way round, so every GL object goes
  // while its context still exists.
  Instance instance;
  Adapter adapter;
  Device device;
  std::optional<Surface> surface;  // none while the application is suspended
  SurfaceState surface_state;      // configuration and the one-time warning flag
  uint32_t sample_count = 1;       // 4 or 1 (always 1 on a software renderer), fixed for the run
  std::optional<MsaaTarget> msaa_view;  // none with one sample
  StencilTarget stencil_view;
  std::optional<InkCache> ink_cache;  // made with the targets, at the surface's size
  // The last whole picture of the ink, shown moved and scaled at once when the view moves while
  // the cache is drawn again; made at the first such move, dropped with the targets.
  std::optional<InkCache> ink_preview;
  // The last frame showed the preview: the cache is to be drawn for its view (draw_owed_ink).
  bool ink_owed = false;
  // The strokes of a running move drawn once, moved as one picture; made when a move starts.
  struct DragPicture {
    InkCache target;  // cleared to transparent, its colours premultiplied by their alpha
    DragPictureKey key;
    CameraUniforms camera;  // the camera it was drawn with
  };
  std::optional<DragPicture> drag_picture;
  // The multisampled target of the drag picture, when the canvas's has no alpha channel.
  std::optional<MsaaTarget> picture_msaa;
  // What the surface's buffer shows since the last present, for a frame that draws only what
  // changed (render/frame_damage.h); forgotten when the surface or the targets change.
  ShownFrame shown;
  CanvasPipelines pipelines;
  Buffer picture_quads;     // "Picture Quad Buffer": the preview's quad, then the drag picture's
  Sampler picture_sampler;  // linear and clamped: pictures shown moved and scaled
  // How the pipelines' programs were made at start: linked from the binaries kept by the last
  // run (gpu/program_cache.h), or compiled.
  uint32_t programs_loaded = 0;
  uint32_t programs_compiled = 0;
};

struct CanvasGpuError {
  bool no_adapter = false;  // no adapter can present: show no_adapter_message(), translated
  std::string text;         // otherwise the layer's text
};

// Builds the GPU half for a window of width × height pixels, whose view was made by
// new_canvas_view: chooses the adapter (its messages go to standard error), requests the device,
// configures the surface, picks the sample count, creates both targets and the pipelines with
// the camera of the view (their programs from the binaries of the last run where the driver
// accepts them, which are written back when programs had to be compiled).
Result<CanvasGpu, CanvasGpuError> create_canvas_gpu(Instance instance, Surface surface, uint32_t width,
                                                    uint32_t height, const CanvasView& view);

// Reconfigures for a new size. Returns true when the surface was configured and the page refitted
// (fit_page_to_window on `view`): the canvas then writes its cameras. A zero side changes nothing;
// without a surface only the size is stored; without presentation modes a warning is printed once
// per run (`translated_hint` is the no-adapter message through tr) and nothing else happens.
bool configure_surface(CanvasGpu& gpu, CanvasView& view, uint32_t width, uint32_t height,
                       const std::string& translated_hint);

// Suspend: the surface goes; configuration, targets and device stay.
void drop_surface(CanvasGpu& gpu);

// Resume: takes a new surface when it still offers the configured format; otherwise the error
// text ("surface format changed"). The caller then runs configure_surface with the window size.
Status<std::string> attach_surface(CanvasGpu& gpu, Surface surface);

// A canvas pass over a view (an acquired surface's, or the ink cache's): into the multisampled
// target resolved into the view when there are 4 samples, otherwise straight into the view;
// the stroke stencil attached.
RenderPassDesc canvas_pass_desc(CanvasGpu& gpu, const SurfaceView& view, const std::array<float, 4>& clear);

}  // namespace tavrin::gpu
