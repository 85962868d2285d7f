// The wl_egl_window that EGL draws to on Wayland. SDL2 makes one only for its own GL contexts,
// so the window layer makes its own on the window's wl_surface. libwayland-egl is opened at
// run time: an X11 session needs none of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace tavrin::platform {

struct WaylandEglWindow {
  WaylandEglWindow() = default;
  WaylandEglWindow(const WaylandEglWindow&) = delete;
  WaylandEglWindow& operator=(const WaylandEglWindow&) = delete;
  ~WaylandEglWindow();

  void* egl_window = nullptr;  // struct wl_egl_window*
};

Result<std::unique_ptr<WaylandEglWindow>, std::string> create_wayland_egl_window(void* wl_surface,
                                                                                 uint32_t width, uint32_t height);

// The resize hook of gpu::NativeWindow: the buffer size of the next frame.
void resize_wayland_egl_window(void* egl_window, uint32_t width, uint32_t height);

}  // namespace tavrin::platform
