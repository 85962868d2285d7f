// The render targets the canvas needs besides the surface: the multisampled colour target,
// resolved by a blit at the end of a pass, the depth-stencil target that keeps each stroke from
// blending over itself, and the ink cache, a texture of the surface's size that holds the
// finished ink of the view (paper, pattern, pictures, strokes) so that frames which change only
// the live stroke or a selection drag do not draw the page again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gpu/device.h"
#include "gpu/gl.h"
#include "gpu/surface.h"
#include "render/draw_plan.h"
#include "render/gpu_config.h"

namespace tavrin::gpu {

// The GL colour format of a texture format (RGBA8 for the 8-bit formats).
GLenum gl_color_format(TextureFormat format);

// True for a driver that keeps its render targets in the process's own heap (Mesa's software
// renderers, named by their renderer string).
bool targets_in_process_heap(const AdapterInfo& adapter);

// The bytes the first targets of a surface of width × height take in such a driver: the window's
// back buffer (none offscreen), the ink cache, and the multisampled colour and depth-stencil
// targets at `sample_count` samples, four bytes each per sample.
uint64_t first_target_bytes(uint32_t width, uint32_t height, uint32_t sample_count, bool window);

// Such a driver zero-fills a target's storage as it makes it, and heap memory costs most when it
// is first written: every 4 KiB page faults, and in a virtual machine whose host keeps the page
// tables the first write to a page costs tens of microseconds (a few hundred milliseconds for the
// targets of one window). A warm heap takes that memory from the heap at once and has two helper
// threads write its pages while the UI thread goes on (loading the driver); given back, it is
// where the heap's next large blocks, the targets', come from, already written.
struct WarmHeap {
  std::vector<void*> pieces;  // adjacent heap blocks; freed, they join into one
  std::vector<std::thread> helpers;
};

// Starts warming `bytes` of heap memory. UI thread (the heap the driver allocates from).
WarmHeap start_warm_heap(uint64_t bytes);

// Waits for the helpers and gives the memory back to the heap; nothing is left to do after.
void release_warm_heap(WarmHeap& heap);

struct MsaaTarget {
  std::string label;  // "MSAA Color Target"
  GlRenderbuffer color;
  GlFramebuffer framebuffer;  // colour attached; the pass attaches the stencil target
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sample_count = 0;
  GLenum internal_format = GL_RGBA8;
};

// None below 2 samples. Otherwise config's size (each at least 1) with `sample_count` samples in
// render_format(config). A window whose own buffer has no alpha channel resolves only from a
// target of its exact format, so `resolve_format` (the surface's GL colour format) decides
// between RGBA8 and RGB8.
std::optional<MsaaTarget> create_msaa_target(const Device& device, const SurfaceConfig& config,
                                             uint32_t sample_count, GLenum resolve_format);

struct StencilTarget {
  std::string label;  // "Stroke Stencil Buffer"
  GlRenderbuffer depth_stencil;  // 24-bit depth, 8-bit stencil
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sample_count = 0;
};

StencilTarget create_stencil_target(const Device& device, uint32_t width, uint32_t height, uint32_t sample_count);

struct InkCache {
  std::string label;  // "Ink Cache"
  GlTexture texture;  // single-sampled, the format the multisampled target resolves to
  GlFramebuffer framebuffer;
  uint32_t width = 0;
  uint32_t height = 0;
  GLenum internal_format = GL_RGBA8;
  std::optional<InkCacheKey> holds;  // none: not drawn yet
  // The current page's strokes from this vertex of its list on are still to be drawn into it
  // (the cache is filled a bounded share per frame); none: it holds all of `holds`.
  std::optional<uint32_t> unfilled_from;
  uint64_t draws = 0;                // ink passes drawn into it
  uint64_t appends = 0;              // passes that added strokes to what it held
};

// A cache of width × height (each at least 1) in `internal_format` (RGBA8 or RGB8).
InkCache create_ink_cache(uint32_t width, uint32_t height, GLenum internal_format);

// The cache as a pass's target.
SurfaceView ink_cache_view(const InkCache& cache);

// Copies the cache into the view (same size), pixel for pixel.
void copy_ink_cache(const InkCache& cache, const SurfaceView& view);
// The same for the rectangle `rect` alone (x, y from the bottom-left corner, width, height).
void copy_ink_cache(const InkCache& cache, const SurfaceView& view, const std::array<int32_t, 4>& rect);

}  // namespace tavrin::gpu
