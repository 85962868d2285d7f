// The two render targets the canvas pass needs besides the surface: the multisampled colour
// target, resolved into the surface by a blit at the end of the pass, and the depth-stencil
// target that keeps each stroke from blending over itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gpu/device.h"
#include "gpu/gl.h"
#include "render/gpu_config.h"

namespace tavrin::gpu {

// The GL colour format of a texture format (RGBA8 for the 8-bit formats).
GLenum gl_color_format(TextureFormat format);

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

}  // namespace tavrin::gpu
