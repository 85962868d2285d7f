/*
 * Looks up three libwayland-egl functions once and makes, resizes and destroys native EGL windows
 * through that one table. Creation checks that the table is complete; resize and the destructor
 * test only their handle, since a non-null one comes from a successful creation.
 */
#include "platform/wayland_egl.h"

#include <dlfcn.h>

#include <algorithm>

namespace tavrin::platform {
namespace {

struct WaylandEgl {
  void* (*create)(void* surface, int width, int height) = nullptr;
  void (*destroy)(void* window) = nullptr;
  void (*resize)(void* window, int width, int height, int dx, int dy) = nullptr;
  bool loaded = false;
};

// Loaded once and kept for the process.
const WaylandEgl& wayland_egl() {
  static const WaylandEgl lib = [] {
    WaylandEgl w;
    void* handle = dlopen("libwayland-egl.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return w;
    w.create = reinterpret_cast<decltype(w.create)>(dlsym(handle, "wl_egl_window_create"));
    w.destroy = reinterpret_cast<decltype(w.destroy)>(dlsym(handle, "wl_egl_window_destroy"));
    w.resize = reinterpret_cast<decltype(w.resize)>(dlsym(handle, "wl_egl_window_resize"));
    // One missing symbol counts the same as a missing library, so creation has a single flag to
    // test.
    w.loaded = w.create && w.destroy && w.resize;
    return w;
  }();
  return lib;
}

// Keeps the size between 1 and 32768, so the cast to int cannot turn negative: 0 gives 1 and 40000
// gives 32768.
int side(uint32_t v) { return static_cast<int>(std::clamp<uint32_t>(v, 1, 1u << 15)); }

}  // namespace

WaylandEglWindow::~WaylandEglWindow() {
  if (egl_window != nullptr) wayland_egl().destroy(egl_window);
}

Result<std::unique_ptr<WaylandEglWindow>, std::string> create_wayland_egl_window(void* wl_surface,
                                                                                 uint32_t width, uint32_t height) {
  const WaylandEgl& lib = wayland_egl();
  if (!lib.loaded) return make_error(std::string("libwayland-egl.so.1 cannot be loaded"));
  if (wl_surface == nullptr) return make_error(std::string("the window has no Wayland surface"));
  auto w = std::make_unique<WaylandEglWindow>();
  w->egl_window = lib.create(wl_surface, side(width), side(height));
  if (w->egl_window == nullptr) return make_error(std::string("wl_egl_window_create failed"));
  return w;
}

void resize_wayland_egl_window(void* egl_window, uint32_t width, uint32_t height) {
  if (egl_window == nullptr) return;
  // With dx and dy at 0 the resized buffer keeps its upper left corner in place.
  wayland_egl().resize(egl_window, side(width), side(height), 0, 0);
}

}  // namespace tavrin::platform
