// The surface the canvas presents to: a window's EGL surface, or an offscreen one (a texture of
// the configured size) that stands in for a window where there is none, as in the headless tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu/device.h"
#include "gpu/gl.h"
#include "render/gpu_config.h"

namespace tavrin::gpu {

// What the window layer hands over. X11: the Window id in `window`; Wayland: the wl_egl_window,
// whose size only its owner can change, so `resize` is called with every configured size.
struct NativeWindow {
  void* window = nullptr;
  void (*resize)(void* window, uint32_t width, uint32_t height) = nullptr;
};

enum class SurfaceKind : uint8_t { Window, Offscreen };

enum class AcquireOutcome : uint8_t { Good, Suboptimal, Timeout, Occluded, Outdated, Lost };

// A framebuffer to draw the frame into: the window's own (name 0) or the offscreen texture's.
struct SurfaceView {
  GLuint framebuffer = 0;
  bool window_framebuffer = false;
  uint32_t width = 0;
  uint32_t height = 0;
  GLenum color_format = GL_RGBA8;
};

struct AcquiredTexture {
  AcquireOutcome outcome = AcquireOutcome::Good;
  SurfaceView view;
};

class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& o) noexcept;
  Surface& operator=(Surface&& o) noexcept;
  ~Surface();

  SurfaceKind kind = SurfaceKind::Offscreen;
  uint32_t width = 0;  // as last configured
  uint32_t height = 0;
  bool configured = false;

  // Window.
  Platform platform = Platform::Surfaceless;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  NativeWindow native;
  EGLSurface egl_surface = EGL_NO_SURFACE;
  GLenum color_format = GL_RGBA8;  // of the window's buffer, once created
  bool present_opaque = false;
  bool lost = false;
  // The buffer keeps its pixels from one present to the next: a window whose EGL surface took
  // EGL_BUFFER_PRESERVED, and every offscreen surface.
  bool preserved = false;
  // The swap interval set (0: the swap never waits for the display), and how long the last
  // present took: a swap that waits for the display takes up to a refresh.
  int swap_interval = 0;
  std::chrono::nanoseconds last_swap{0};

  // Offscreen.
  GlTexture texture;
  GlFramebuffer framebuffer;
};

// A surface for a window of the instance's platform. The EGL surface itself is made on the first
// configuration, with a config the adapter's context can draw to.
Result<Surface, std::string> create_window_surface(const Instance& instance, NativeWindow native);

// An offscreen surface: RGBA8, presentation mode Fifo, opaque, preserved.
Surface create_offscreen_surface();

// What the surface offers for an adapter.
SurfaceCapabilities surface_capabilities(const Surface& surface, const Adapter& adapter);

// Applies a configuration: creates the window's EGL surface if needed, makes it current and sets
// the swap interval for the presentation mode, and asks for a preserved back buffer where the
// surface's config offers one; an offscreen surface gets a texture of the size.
Status<std::string> configure(Surface& surface, const Adapter& adapter, const SurfaceConfig& config);

// The frame's target. A window whose last present failed is lost; an unconfigured surface is
// outdated.
AcquiredTexture acquire_texture(Surface& surface);

// Shows the frame: swaps the window's buffers; an offscreen surface keeps its pixels.
void present(Surface& surface);

// The pixels of an offscreen surface as RGBA8, rows top to bottom (as on screen).
std::vector<uint8_t> read_pixels(const Surface& surface);

}  // namespace tavrin::gpu
