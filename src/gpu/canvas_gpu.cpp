/*
 * Builds the canvas's GPU state and keeps its size-dependent parts in step with the surface.
 * Creation runs as a chain in which each stage feeds the next: adapter, device, surface
 * configuration, sample count, targets, pipelines. The first stage that fails ends it with an
 * error. A later resize asks a plan what to do and, once the surface is configured, remakes the
 * targets through the same helper as creation. Suspend and resume swap only the surface and forget
 * what its buffer showed.
 */
#include "gpu/canvas_gpu.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tavrin::gpu {
namespace {

// Only a window surface dictates its own colour format; another kind of surface, or none at all,
// gives GL_RGBA8.
GLenum resolve_format_of(const std::optional<Surface>& surface) {
  return surface && surface->kind == SurfaceKind::Window ? surface->color_format : GL_RGBA8;
}

// Reads the configuration, surface and sample count from `gpu`, so all three must be set before
// the call. Pictures drawn at the old size are dropped along with the targets, and `ink_owed` is
// cleared because the preview it refers to is gone.
void rebuild_targets(CanvasGpu& gpu) {
  const SurfaceConfig& config = gpu.surface_state.config;
  const GLenum resolve_format = resolve_format_of(gpu.surface);
  // Released before its successor is made, so that two multisampled targets are not held at once.
  gpu.msaa_view.reset();
  gpu.msaa_view = create_msaa_target(gpu.device, config, gpu.sample_count, resolve_format);
  gpu.stencil_view = create_stencil_target(gpu.device, config.width, config.height, gpu.sample_count);
  // The multisampled target resolves only into its own format.
  const GLenum cache_format = gpu.msaa_view ? gpu.msaa_view->internal_format
                              : resolve_format == GL_RGB8 ? GL_RGB8
                                                          : gl_color_format(render_format(config));
  gpu.ink_cache = create_ink_cache(config.width, config.height, cache_format);
  gpu.ink_preview.reset();
  gpu.ink_owed = false;
  gpu.shown = ShownFrame{};
  gpu.drag_picture.reset();
  gpu.picture_msaa.reset();
}

}  // namespace

Result<CanvasGpu, CanvasGpuError> create_canvas_gpu(Instance instance, Surface surface, uint32_t width,
                                                    uint32_t height, const CanvasView& view) {
  CanvasGpu gpu;
  gpu.instance = std::move(instance);

  std::vector<Adapter> adapters = enumerate_adapters(gpu.instance);
  std::vector<AdapterCandidate> candidates;
  // Candidates stay parallel to `adapters`, so the chosen index serves both lists; the
  // capabilities are still read from here after `adapters` is cleared.
  for (const Adapter& a : adapters) candidates.push_back({a.info, surface_capabilities(surface, a)});
  const AdapterSelection selection = choose_adapter(candidates, force_fifo_requested());
  for (const std::string& line : selection.messages) std::fputs(line.c_str(), stderr);
  if (!selection.choice) return make_error(CanvasGpuError{true, no_adapter_message()});
  gpu.adapter = std::move(adapters[selection.choice->index]);
  adapters.clear();

  auto device = request_device(gpu.adapter, "Tavrin Device");
  if (!device) return make_error(CanvasGpuError{false, std::move(device).error()});
  gpu.device = std::move(device).value();

  const SurfaceCapabilities& caps = candidates[selection.choice->index].caps;
  gpu.surface_state.config = make_surface_config(caps, width, height, selection.choice->present_mode);
  if (auto configured = configure(surface, gpu.adapter, gpu.surface_state.config); !configured) {
    return make_error(CanvasGpuError{false, std::move(configured).error()});
  }
  // Moved in only once configured, but before the targets are built, since their format is taken
  // from `gpu.surface`.
  gpu.surface = std::move(surface);

  gpu.sample_count = choose_sample_count(gpu.adapter.render_sample_counts, gpu.adapter.info.name);
  rebuild_targets(gpu);

  ProgramCache programs = open_program_cache(default_program_cache_file());
  auto pipelines = create_canvas_pipelines(gpu.device, gpu.sample_count, camera_uniforms(view), &programs);
  if (!pipelines) return make_error(CanvasGpuError{false, std::move(pipelines).error()});
  gpu.pipelines = std::move(pipelines).value();
  // Room for two quads of two triangles each: 2 × 6 = 12 vertices.
  gpu.picture_quads = create_buffer("Picture Quad Buffer", 12 * sizeof(PictureVertex), kBufferVertex | kBufferCopyDst);
  SamplerDesc smooth;
  smooth.label = "Picture Sampler";
  smooth.mag_filter = FilterMode::Linear;
  smooth.min_filter = FilterMode::Linear;
  gpu.picture_sampler = create_sampler(smooth);
  // Saved only after the pipelines exist, as their creation is what fills the cache.
  save_program_cache(programs);
  gpu.programs_loaded = programs.loaded;
  gpu.programs_compiled = programs.compiled;
  return gpu;
}

bool configure_surface(CanvasGpu& gpu, CanvasView& view, uint32_t width, uint32_t height,
                       const std::string& translated_hint) {
  std::optional<SurfaceCapabilities> caps;
  if (gpu.surface) caps = surface_capabilities(*gpu.surface, gpu.adapter);
  const ConfigurePlan plan = plan_configure_surface(gpu.surface_state, width, height, caps ? &*caps : nullptr,
                                                    force_fifo_requested());
  if (plan.step == ConfigureStep::Unchanged) return false;
  // The size is stored before the step is checked, so a plan that stops short of configuring still
  // leaves the view with the new size.
  view.surface_width = width;
  view.surface_height = height;
  if (plan.print_no_present_modes) std::fputs(no_present_modes_message(translated_hint).c_str(), stderr);
  if (plan.step != ConfigureStep::Configure) return false;

  if (auto configured = configure(*gpu.surface, gpu.adapter, gpu.surface_state.config); !configured) {
    std::fprintf(stderr, "[Grafik-Fehler] %s\n", configured.error().c_str());
    return false;
  }
  rebuild_targets(gpu);
  fit_page_to_window(view);
  return true;
}

void drop_surface(CanvasGpu& gpu) {
  gpu.surface.reset();
  gpu.shown = ShownFrame{};
}

Status<std::string> attach_surface(CanvasGpu& gpu, Surface surface) {
  const SurfaceCapabilities caps = surface_capabilities(surface, gpu.adapter);
  const TextureFormat format = gpu.surface_state.config.format;
  // Checked before the move: on a mismatch `gpu.surface` keeps its former value and the new
  // surface is destroyed with the parameter.
  if (std::find(caps.formats.begin(), caps.formats.end(), format) == caps.formats.end()) {
    return make_error(std::string("surface format changed"));
  }
  gpu.surface = std::move(surface);
  gpu.shown = ShownFrame{};
  return Unit{};
}

// The result points into `gpu`, so it must be used before `gpu` is moved or its targets are
// rebuilt.
RenderPassDesc canvas_pass_desc(CanvasGpu& gpu, const SurfaceView& view, const std::array<float, 4>& clear) {
  RenderPassDesc d;
  d.label = "Ink Canvas Render Pass";
  d.surface = view;
  d.msaa = gpu.msaa_view ? &*gpu.msaa_view : nullptr;
  d.stencil = &gpu.stencil_view;
  d.clear_colour = clear;
  return d;
}

}  // namespace tavrin::gpu
