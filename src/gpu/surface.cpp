/*
 * Puts a frame on a window through EGL, or keeps it in a texture when the surface is offscreen,
 * with one set of functions that branch on the surface's kind. A surface starts as bare handles;
 * configure builds what it draws to and must succeed before the first frame. Each frame then runs
 * acquire_texture, the drawing, present. A failed swap sets `lost`, which acquire_texture reports
 * until a later configure clears it. GL and EGL work on the calling thread's current context, so
 * these calls belong on the thread that holds it.
 */
#include "gpu/surface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tavrin::gpu {
namespace {

// eglGetError reports on the thread's latest EGL call and resets the error, so this must run
// straight after the call that failed, before any other EGL call.
std::string egl_failure(const char* what) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
  return buf;
}

// The modes not named here ask for interval 0; configure then clamps that to what the adapter
// allows.
bool vsync_mode(PresentMode m) {
  return m == PresentMode::Fifo || m == PresentMode::FifoRelaxed || m == PresentMode::AutoVsync;
}

// A back buffer that keeps the last frame lets a frame draw only what changed. Where the swap
// would have to copy the front buffer back for it, that copy replaces one the frame makes
// itself; the surface says whether it took the request.
bool ask_preserved_buffer(EGLDisplay display, EGLConfig config, EGLSurface surface) {
  // The config is asked first because EGL refuses the preserved behaviour with an error on a
  // config that lacks this bit.
  EGLint types = 0;
  if (!eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &types) || (types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) == 0) {
    return false;
  }
  if (!eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED)) return false;
  // Read back from the surface, so that `preserved` is true only when EGL reports the behaviour as
  // set.
  EGLint behaviour = 0;
  return eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) && behaviour == EGL_BUFFER_PRESERVED;
}

// Tries the configs in order and keeps the first that gives a surface. `s` is written only on
// success, so after an error configure can be called again and starts from the same state.
Status<std::string> create_egl_window_surface(Surface& s, const Adapter& adapter, const SurfaceConfig& config,
                                              Platform platform) {
  // An extension's entry point, so it is looked up at run time and not linked.
  auto create = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
      eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
  if (create == nullptr) return make_error(std::string("EGL lacks eglCreatePlatformWindowSurfaceEXT"));
  // A context bound to a config can only draw to surfaces of that config.
  std::vector<EGLConfig> configs = adapter.window_configs;
  if (adapter.context_config != nullptr) configs = {adapter.context_config};
  if (configs.empty()) return make_error(std::string("no EGL config can draw to the window"));

  std::vector<EGLint> attribs;
  // Needs both the instance's support and an opaque configuration. The attribute makes the
  // compositor ignore the buffer's alpha, which could otherwise let the desktop show through.
  if (s.present_opaque && config.alpha_mode == AlphaMode::Opaque) {
    attribs.insert(attribs.end(), {EGL_PRESENT_OPAQUE_EXT, EGL_TRUE});
  }
  // EGL reads the list up to this mark, so it is needed even when no attribute was added.
  attribs.push_back(EGL_NONE);
  // The X11 platform takes a pointer to the Window id, Wayland the wl_egl_window itself.
  uintptr_t x11_window = reinterpret_cast<uintptr_t>(s.native.window);
  // The X11 pointer leads to a local variable, so it is good only for the create calls in this
  // function.
  void* native = platform == Platform::X11 ? static_cast<void*>(&x11_window) : s.native.window;
  std::string last_error;
  for (EGLConfig c : configs) {
    EGLSurface surface = create(s.display, c, native, attribs.data());
    if (surface == EGL_NO_SURFACE) {
      last_error = egl_failure("eglCreatePlatformWindowSurface");
      continue;
    }
    EGLint alpha = 0;
    eglGetConfigAttrib(s.display, c, EGL_ALPHA_SIZE, &alpha);
    s.egl_surface = surface;
    // A config with no alpha bits gives an RGB8 buffer. acquire_texture passes this format on with
    // each window frame.
    s.color_format = alpha > 0 ? GL_RGBA8 : GL_RGB8;
    s.preserved = ask_preserved_buffer(s.display, c, surface);
    return Unit{};
  }
  return make_error(last_error);
}

}  // namespace

// The members' defaults are in place before the swap, so `o` ends up as an empty surface whose
// destructor has no EGL surface to destroy.
Surface::Surface(Surface&& o) noexcept { *this = std::move(o); }

// Swaps member by member, so a field added to the class needs a line here too, or it would stay
// behind with the old object. The EGL surface held before is destroyed when `o` is.
Surface& Surface::operator=(Surface&& o) noexcept {
  // What this surface held goes with o.
  std::swap(kind, o.kind);
  std::swap(width, o.width);
  std::swap(height, o.height);
  std::swap(configured, o.configured);
  std::swap(platform, o.platform);
  std::swap(display, o.display);
  std::swap(context, o.context);
  std::swap(native, o.native);
  std::swap(egl_surface, o.egl_surface);
  std::swap(color_format, o.color_format);
  std::swap(present_opaque, o.present_opaque);
  std::swap(lost, o.lost);
  std::swap(preserved, o.preserved);
  std::swap(swap_interval, o.swap_interval);
  std::swap(last_swap, o.last_swap);
  std::swap(texture, o.texture);
  std::swap(framebuffer, o.framebuffer);
  return *this;
}

// Offscreen, moved-from and never configured surfaces hold no EGL surface and leave at once.
Surface::~Surface() {
  if (egl_surface == EGL_NO_SURFACE) return;
  // EGL puts off destroying a surface while it is current. The context stays current without a
  // surface, so that GL objects can still be deleted afterwards.
  if (eglGetCurrentSurface(EGL_DRAW) == egl_surface) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
  }
  eglDestroySurface(display, egl_surface);
}

// Only collects handles and makes no EGL call. The context is filled in by configure, from the
// adapter.
Result<Surface, std::string> create_window_surface(const Instance& instance, NativeWindow native) {
  if (instance.platform == Platform::Surfaceless) {
    return make_error(std::string("the surfaceless platform has no windows"));
  }
  if (native.window == nullptr) return make_error(std::string("no native window"));
  Surface s;
  s.kind = SurfaceKind::Window;
  s.platform = instance.platform;
  s.display = instance.display;
  s.native = native;
  s.present_opaque = instance.present_opaque;
  return s;
}

Surface create_offscreen_surface() {
  Surface s;
  s.kind = SurfaceKind::Offscreen;
  s.preserved = true;
  return s;
}

// Empty lists mean that the adapter has no way to draw to this window. Otherwise the modes follow
// the swap interval range: 0 to 1 offers Fifo and Immediate, 1 to 1 offers Fifo alone.
SurfaceCapabilities surface_capabilities(const Surface& surface, const Adapter& adapter) {
  SurfaceCapabilities caps;
  if (surface.kind == SurfaceKind::Offscreen) {
    caps.formats = {TextureFormat::Rgba8Unorm};
    caps.present_modes = {PresentMode::Fifo};
    caps.alpha_modes = {AlphaMode::Opaque};
    return caps;
  }
  if (surface.egl_surface == EGL_NO_SURFACE && adapter.window_configs.empty()) return caps;
  caps.formats = {TextureFormat::Rgba8Unorm};
  if (adapter.max_swap_interval >= 1) caps.present_modes.push_back(PresentMode::Fifo);
  if (adapter.min_swap_interval == 0) caps.present_modes.push_back(PresentMode::Immediate);
  caps.alpha_modes = {AlphaMode::Opaque};
  return caps;
}

Status<std::string> configure(Surface& surface, const Adapter& adapter, const SurfaceConfig& config) {
  // A size of 0 is raised to 1, as GL refuses texture storage without an extent.
  const uint32_t w = std::max(config.width, 1u);
  const uint32_t h = std::max(config.height, 1u);
  if (surface.kind == SurfaceKind::Offscreen) {
    // Configuring again at the same size keeps the texture and its pixels. Storage made by
    // glTexStorage2D cannot be resized, so another size needs a new texture.
    if (!surface.configured || surface.width != w || surface.height != h) {
      GLuint tex = 0;
      glGenTextures(1, &tex);
      surface.texture = GlTexture(tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
      glBindTexture(GL_TEXTURE_2D, 0);
      GLuint fb = 0;
      glGenFramebuffers(1, &fb);
      surface.framebuffer = GlFramebuffer(fb);
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
      const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (status != GL_FRAMEBUFFER_COMPLETE) return make_error(std::string("offscreen surface incomplete"));
    }
    surface.width = w;
    surface.height = h;
    surface.configured = true;
    return Unit{};
  }

  surface.context = adapter.context;
  // Made once and kept through later configurations, so the alpha mode of the first successful one
  // stays in force.
  if (surface.egl_surface == EGL_NO_SURFACE) {
    auto made = create_egl_window_surface(surface, adapter, config, surface.platform);
    if (!made) return made;
  }
  // The native window gets the size raised to at least 1, before anything is drawn at that size.
  if (surface.native.resize != nullptr) surface.native.resize(surface.native.window, w, h);
  // Must come before eglSwapInterval, which acts on the surface that is current.
  if (!eglMakeCurrent(surface.display, surface.egl_surface, surface.egl_surface, adapter.context)) {
    return make_error(egl_failure("eglMakeCurrent"));
  }
  // Immediate asks for 0, but on an adapter whose range is 1 to 1 it gets 1. Fifo on a range of 0
  // to 1 gets 1.
  const EGLint interval = std::clamp<EGLint>(vsync_mode(config.present_mode) ? 1 : 0, adapter.min_swap_interval,
                                             adapter.max_swap_interval);
  surface.swap_interval = eglSwapInterval(surface.display, interval) ? interval : 0;
  surface.width = w;
  surface.height = h;
  surface.configured = true;
  // Cleared only here, once the surface is current again; the error returns above leave it as it
  // was.
  surface.lost = false;
  return Unit{};
}

// Binds nothing and only describes the target. With Outdated or Lost the view keeps its defaults,
// whose framebuffer 0 looks like a window's, so the outcome has to be checked before the view is
// used.
AcquiredTexture acquire_texture(Surface& surface) {
  AcquiredTexture a;
  if (!surface.configured) {
    a.outcome = AcquireOutcome::Outdated;
    return a;
  }
  if (surface.lost) {
    a.outcome = AcquireOutcome::Lost;
    return a;
  }
  a.view.width = surface.width;
  a.view.height = surface.height;
  if (surface.kind == SurfaceKind::Window) {
    // Name 0 means the buffer of whichever EGL surface is current, so this one must still be
    // current from configure.
    a.view.framebuffer = 0;
    a.view.window_framebuffer = true;
    a.view.color_format = surface.color_format;
  } else {
    a.view.framebuffer = surface.framebuffer.get();
    a.view.color_format = GL_RGBA8;
  }
  return a;
}

void present(Surface& surface) {
  if (surface.kind != SurfaceKind::Window || surface.egl_surface == EGL_NO_SURFACE) return;
  // Times the swap alone, on a clock that does not jump when the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  // The failure is not returned; the next acquire_texture tells of it.
  if (!eglSwapBuffers(surface.display, surface.egl_surface)) surface.lost = true;
  surface.last_swap = std::chrono::steady_clock::now() - start;
}

// For a window the result has the full size but is all zeros; for a surface never configured it is
// empty. glReadPixels waits until the drawing is done.
std::vector<uint8_t> read_pixels(const Surface& surface) {
  const size_t row = size_t{surface.width} * 4;
  std::vector<uint8_t> flipped(row * surface.height);
  if (surface.kind != SurfaceKind::Offscreen || !surface.configured) return flipped;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.framebuffer.get());
  // Rows are expected without padding. At an alignment of 8, a row 3 pixels wide (12 bytes) would
  // be padded to 16 and the offsets below would be wrong.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> bottom_up(flipped.size());
  glReadPixels(0, 0, static_cast<GLsizei>(surface.width), static_cast<GLsizei>(surface.height), GL_RGBA,
               GL_UNSIGNED_BYTE, bottom_up.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL counts rows from the bottom; the screen from the top.
  for (uint32_t y = 0; y < surface.height; ++y) {
    // With a height of 3, row 0 comes from row 2, row 1 from itself and row 2 from row 0.
    std::memcpy(flipped.data() + y * row, bottom_up.data() + (surface.height - 1 - y) * row, row);
  }
  return flipped;
}

}  // namespace tavrin::gpu
