// The decisions of the GPU set-up that need no GPU: adapter and presentation-mode choice, the
// surface configuration, the sample count, the device limits and the steps of a surface
// reconfiguration. The GL layer (src/gpu/) reports what the driver offers in these terms and
// carries the decisions out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

enum class TextureFormat : uint8_t {
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgb10a2Unorm,
  Rgba16Float,
  Depth24PlusStencil8,
};

bool is_srgb(TextureFormat f);
// An sRGB format's linear twin; every other format itself.
TextureFormat remove_srgb_suffix(TextureFormat f);

enum class PresentMode : uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
// "Mailbox", "Fifo", "FifoRelaxed", "Immediate", "AutoVsync", "AutoNoVsync".
const char* present_mode_name(PresentMode m);

enum class AlphaMode : uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

// What a window surface offers for one adapter, each list in the layer's order.
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats;
  std::vector<PresentMode> present_modes;
  std::vector<AlphaMode> alpha_modes;
};

struct AdapterInfo {
  std::string name;     // as the driver names its renderer
  std::string backend;  // "Gl"
};

// TAVRIN_FORCE_FIFO: set to any value (also empty) asks for Fifo only; a value that is not valid
// UTF-8 counts as unset. nullptr is unset.
bool force_fifo_from_env(const char* value);
// Reads TAVRIN_FORCE_FIFO from the environment.
bool force_fifo_requested();

// Mailbox, then Fifo (only Fifo when forced); else the first offered mode; none for an empty list.
std::optional<PresentMode> choose_present_mode(std::span<const PresentMode> offered, bool force_fifo);

struct AdapterCandidate {
  AdapterInfo info;
  SurfaceCapabilities caps;  // the window surface's capabilities for this adapter
};

struct AdapterChoice {
  size_t index = 0;
  PresentMode present_mode = PresentMode::Fifo;
};

struct AdapterSelection {
  std::vector<std::string> messages;  // lines for standard error, in order, each ending in "\n"
  std::optional<AdapterChoice> choice;  // none: no adapter can present to the window
};

// Takes the first candidate whose surface offers formats, presentation modes and alpha modes.
AdapterSelection choose_adapter(std::span<const AdapterCandidate> candidates, bool force_fifo);

// The German text when no adapter can present (five lines; the caller translates it).
std::string no_adapter_message();
// "[Grafik] Fenster kann derzeit nicht dargestellt werden (keine Darstellungsmodi). {hint}\n".
std::string no_present_modes_message(const std::string& translated_hint);

// The surface configuration; usage is always render attachment only.
struct SurfaceConfig {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::vector<TextureFormat> view_formats;
  uint32_t width = 1;
  uint32_t height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  uint32_t desired_maximum_frame_latency = 1;
  AlphaMode alpha_mode = AlphaMode::Opaque;
  friend bool operator==(const SurfaceConfig&, const SurfaceConfig&) = default;
};

// The first non-sRGB format (the first format when all are sRGB), its linear twin as view format
// when it is sRGB, each side at least 1, the first alpha mode. caps must have formats and alpha
// modes (choose_adapter guarantees it).
SurfaceConfig make_surface_config(const SurfaceCapabilities& caps, uint32_t width, uint32_t height,
                                  PresentMode mode);

// The format every canvas pipeline and target renders in: the configured one without sRGB, so
// colours are written and blended as they are.
TextureFormat render_format(const SurfaceConfig& config);

// 4 when the adapter offers four samples for the render format, else 1.
uint32_t choose_sample_count(std::span<const uint32_t> offered_sample_counts);

// True for a renderer that rasterises on the processor (Mesa's llvmpipe, softpipe and swrast),
// as its GL_RENDERER string names it.
bool is_software_renderer(std::string_view renderer);

// As above, but 1 on a software renderer: there four samples multiply the raster work of every
// stroke, and the ink shader smooths the edges itself for less.
uint32_t choose_sample_count(std::span<const uint32_t> offered_sample_counts, std::string_view renderer);

// Whether the ink shader smooths stroke edges itself: where nothing multisamples them.
inline bool ink_edge_smoothing(uint32_t sample_count) { return sample_count < 2; }

// The limits the device is created with: WebGPU's defaults, whatever more the driver offers.
struct GpuLimits {
  uint32_t max_texture_dimension_2d = 8192;
  uint32_t max_bind_groups = 4;
  uint64_t max_buffer_size = 256ull * 1024 * 1024;
  uint32_t max_uniform_buffer_binding_size = 64 * 1024;
  uint32_t max_vertex_attributes = 16;
};

// What the GL driver reports.
struct GlReportedLimits {
  int32_t max_texture_size = 0;
  int32_t max_renderbuffer_size = 0;
  int32_t max_uniform_block_size = 0;
  int32_t max_vertex_attribs = 0;
};

// The device limits, or the layer's error text when the driver offers less than the defaults
// that the canvas relies on (textures and targets up to 8192, the uniform block, the smoothed ink
// strip's six vertex attributes).
Result<GpuLimits, std::string> device_limits(const GlReportedLimits& reported);

// The part of the canvas that a surface reconfiguration decides on.
struct SurfaceState {
  SurfaceConfig config;
  uint32_t surface_width = 1;
  uint32_t surface_height = 1;
  bool present_modes_warned = false;
};

enum class ConfigureStep : uint8_t {
  Unchanged,       // width or height 0: a minimised window keeps its configuration
  SizeOnly,        // no surface (suspended): the size is stored, nothing else
  NoPresentModes,  // the surface offers no mode now: skip configuring and refitting
  Configure,       // configure the surface, rebuild both targets, refit the page
};

struct ConfigurePlan {
  ConfigureStep step = ConfigureStep::Unchanged;
  bool print_no_present_modes = false;  // print no_present_modes_message once per run
};

// Updates the stored size, the presentation mode (kept while offered, chosen again otherwise)
// and the one-time warning flag; says what the GPU side does next. caps is null without surface.
ConfigurePlan plan_configure_surface(SurfaceState& state, uint32_t width, uint32_t height,
                                     const SurfaceCapabilities* caps, bool force_fifo);

}  // namespace tavrin
