// The application's window over SDL2: title, size, icon, application name, cursor, text input,
// the thread-safe redraw request and the native handles the GPU layer draws to.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gpu/surface.h"
#include "platform/window_event.h"
#include "shell/window_icon.h"
#include "shell/window_system.h"

struct SDL_Window;

namespace tavrin::platform {

struct SdlContext;
struct RedrawSignal;
struct WaylandEglWindow;

// The general part of the application name: the Wayland app id and the X11 class.
inline constexpr const char* kApplicationId = "org.tavrin.Tavrin";
// The X11 instance part.
inline constexpr const char* kInstanceName = "tavrin";

struct WindowAttributes {
  std::string title;
  uint32_t width = 800;  // logical pixels of the inner area
  uint32_t height = 600;
  std::optional<RgbaImage> icon;
  std::string app_id = kApplicationId;
  std::string instance_name = kInstanceName;
};

enum class CursorIcon : uint8_t {
  Default,
  Text,
  Wait,
  Crosshair,
  Progress,
  NwseResize,
  NeswResize,
  EwResize,
  NsResize,
  Move,
  NotAllowed,
  Pointer,
};

// A handle that worker threads keep to ask the window for a redraw; cheap to copy. A request
// after the window has gone does nothing.
class RedrawRequester {
 public:
  RedrawRequester() = default;
  explicit RedrawRequester(std::shared_ptr<RedrawSignal> signal) : signal_(std::move(signal)) {}
  void request() const;

 private:
  std::shared_ptr<RedrawSignal> signal_;
};

// What the GPU layer needs to make the window's EGL surface.
struct GpuWindowHandles {
  gpu::Platform platform = gpu::Platform::X11;
  void* display = nullptr;  // Display* or wl_display*
  gpu::NativeWindow native;
};

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();  // UI thread only

  WindowId id() const { return id_; }
  WindowSystem window_system() const;

  // From any thread.
  void request_redraw() const;
  RedrawRequester redraw_requester() const;
  // Whether the last present waited for the display: then redraws are drawn at once, the swap
  // paces them already. UI thread.
  void set_swap_waits(bool waits);
  // One refresh of the display the window is on.
  std::chrono::nanoseconds refresh_period() const;

  // Physical pixels.
  std::pair<uint32_t, uint32_t> inner_size() const;
  double scale_factor() const;

  void set_title(const std::string& title);
  void set_cursor(CursorIcon icon);
  void set_cursor_visible(bool visible);
  // Text input and the input method: on or off, and where the composition is shown.
  void set_ime_allowed(bool allowed);
  void set_ime_cursor_area(int32_t x, int32_t y, int32_t width, int32_t height);

  GpuWindowHandles gpu_handles() const;
  SDL_Window* sdl_window() const { return sdl_; }

 private:
  friend class ActiveEventLoop;
  Window() = default;

  std::shared_ptr<SdlContext> context_;
  SDL_Window* sdl_ = nullptr;
  WindowId id_ = 0;
  std::shared_ptr<RedrawSignal> redraw_;
  std::unique_ptr<WaylandEglWindow> egl_window_;  // Wayland only: what EGL draws to
  void* native_display_ = nullptr;
  unsigned long x11_window_ = 0;
};

}  // namespace tavrin::platform
