/*
 * Creates the application's window through SDL and wraps its operations. Creation makes a hidden
 * window, fetches its native handles for X11 or Wayland, enters a WindowRecord in the shared
 * context under the window's id, and only then shows it. Swap waiting and the refresh period live
 * in that record, while sizes and scale are asked from SDL on each call. The destructor closes the
 * redraw signal and removes the record before the SDL window goes.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/event_loop.h"
#include "platform/sdl_context.h"
#include "platform/wayland_egl.h"
#include "platform/x11_window.h"
#include "shell/frame_pacing.h"

// Last: it brings Xlib's macros (Status, None, ...), which clash with our names.
#include <SDL2/SDL_syswm.h>

namespace tavrin::platform {
namespace {

// Sets an environment variable for the lifetime of the guard, then restores it, so that the
// value SDL reads while creating the window does not reach processes we start later.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name has to outlive the guard, as a string
  // literal does. The old value is copied because setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An empty optional means that the variable was not set at all, which differs from set but
    // empty, so it is removed again.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void set_icon(SDL_Window* window, const RgbaImage& icon) {
  // Four bytes per pixel are required: 64 by 64 needs exactly 16384. An empty icon or one of
  // another length is skipped, since SDL would read past a shorter buffer. Widening the width
  // first makes the product size_t arithmetic.
  if (icon.width == 0 || icon.height == 0 || icon.pixels.size() != size_t{icon.width} * icon.height * 4) return;
  // The surface borrows the icon's pixels instead of copying them. SDL_SetWindowIcon makes its own
  // copy, so both may go afterwards.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(icon.pixels.data()), static_cast<int>(icon.width), static_cast<int>(icon.height), 32,
      static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace

void RedrawRequester::request() const {
  // A default-constructed requester has no signal, and its requests do nothing.
  if (signal_) signal_->request();
}

Result<std::shared_ptr<Window>, std::string> ActiveEventLoop::create_window(const WindowAttributes& attributes) {
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  SDL_Window* sdl = nullptr;
  {
    // SDL takes the Wayland app id from here; on X11 the class hint is set below.
    ScopedEnv app_id("SDL_VIDEO_WAYLAND_WMCLASS", attributes.app_id);
    sdl = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           static_cast<int>(attributes.width), static_cast<int>(attributes.height), flags);
  }
  if (sdl == nullptr) return make_error(std::string("the window cannot be created: ") + SDL_GetError());

  std::shared_ptr<Window> window(new Window());
  window->context_ = context_;
  // From here the Window owns the SDL window, so the error returns below destroy it through the
  // destructor. Erasing an id that has no record yet is harmless there.
  window->sdl_ = sdl;
  window->id_ = SDL_GetWindowID(sdl);
  window->redraw_ = std::make_shared<RedrawSignal>();
  window->redraw_->event_type = context_->redraw_event_type;
  window->redraw_->window = window->id_;
  if (attributes.icon) set_icon(sdl, *attributes.icon);

  SDL_SysWMinfo info;
  // SDL wants the caller's version in the structure before the query, and fails without a valid
  // one.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info)) {
    return make_error(std::string("the window's native handles are not available: ") + SDL_GetError());
  }
  if (context_->system == WindowSystem::X11) {
    if (info.subsystem != SDL_SYSWM_X11) return make_error(std::string("the window is not an X11 window"));
    window->native_display_ = info.info.x11.display;
    window->x11_window_ = info.info.x11.window;
    set_x11_class_hint(info.info.x11.display, info.info.x11.window, attributes.instance_name, attributes.app_id);
  } else {
    if (info.subsystem != SDL_SYSWM_WAYLAND) return make_error(std::string("the window is not a Wayland window"));
    window->native_display_ = info.info.wl.display;
    // The EGL window is sized in physical pixels, so it matches the display's scale from the first
    // frame.
    auto [w, h] = window->inner_size();
    auto egl = create_wayland_egl_window(info.info.wl.surface, w, h);
    if (!egl) return make_error(egl.error());
    window->egl_window_ = std::move(egl).value();
  }

  WindowRecord record;
  record.redraw = window->redraw_;
  record.sdl = sdl;
  record.scale_factor = window->scale_factor();
  record.refresh_period = display_refresh_period(sdl);
  // The record is entered before the window is shown, so it can already be found when events for
  // the window are handled.
  context_->windows[window->id_] = record;
  SDL_ShowWindow(sdl);
  window->redraw_->pending.store(true);  // a new window draws its first frame
  return window;
}

Window::~Window() {
  // Requesters held by other threads share this signal and can outlive the window, so it is closed
  // before anything is torn down.
  if (redraw_) redraw_->close();
  if (context_) context_->windows.erase(id_);
  egl_window_.reset();  // it lives on SDL's surface
  if (sdl_ != nullptr) SDL_DestroyWindow(sdl_);
}

WindowSystem Window::window_system() const { return context_->system; }

void Window::request_redraw() const { redraw_->request(); }

RedrawRequester Window::redraw_requester() const { return RedrawRequester(redraw_); }

void Window::set_swap_waits(bool waits) {
  auto it = context_->windows.find(id_);
  if (it != context_->windows.end()) it->second.swap_waits = waits;
}

std::chrono::nanoseconds Window::refresh_period() const {
  auto it = context_->windows.find(id_);
  // Without a record, the result is what refresh_period gives for a rate of 0.
  return it != context_->windows.end() ? it->second.refresh_period : tavrin::refresh_period(0);
}

std::pair<uint32_t, uint32_t> Window::inner_size() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(sdl_, &w, &h);
  return {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
}

double Window::scale_factor() const {
  int lw = 0, lh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(sdl_, &lw, &lh);
  SDL_GetWindowSizeInPixels(sdl_, &pw, &ph);
  // Physical over logical width: 1200 pixels across 800 logical ones give 1.5. A width of 0 gives
  // 1.0 instead of a division by zero.
  return lw > 0 ? static_cast<double>(pw) / lw : 1.0;
}

void Window::set_title(const std::string& title) {
  SDL_SetWindowTitle(sdl_, title.c_str());
  // SDL's X11 title goes through the locale; the properties are written again as UTF-8.
  if (context_->system == WindowSystem::X11) set_x11_title(native_display_, x11_window_, title);
}

void Window::set_cursor(CursorIcon icon) {
  // The icons are listed in the order of SDL's system cursors.
  const size_t i = static_cast<size_t>(icon);
  if (i >= kCursorCount) return;
  // A reference into the context's cache, so a cursor is created on first use and shared by the
  // windows of that context. If creation fails the slot stays null and the next call tries again.
  SDL_Cursor*& cursor = context_->cursors[i];
  if (cursor == nullptr) cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(i));
  if (cursor != nullptr && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);
}

void Window::set_cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// Acts only on a change of state, so it can be called repeatedly without restarting text input.
void Window::set_ime_allowed(bool allowed) {
  if (allowed && !SDL_IsTextInputActive()) SDL_StartTextInput();
  if (!allowed && SDL_IsTextInputActive()) SDL_StopTextInput();
}

void Window::set_ime_cursor_area(int32_t x, int32_t y, int32_t width, int32_t height) {
  const double s = scale_factor();
  // The caller gives physical pixels and SDL expects window coordinates, so each value is divided
  // by the scale and cut to an integer: at 1.5, x 300 becomes 200.
  SDL_Rect r{static_cast<int>(x / s), static_cast<int>(y / s), static_cast<int>(width / s),
             static_cast<int>(height / s)};
  SDL_SetTextInputRect(&r);
}

// The handles are borrowed and are good only while this Window lives. On X11 the window id itself
// travels in the pointer field and must not be dereferenced; on Wayland the field holds the EGL
// window, and the resize hook is set with it.
GpuWindowHandles Window::gpu_handles() const {
  GpuWindowHandles h;
  h.display = native_display_;
  if (context_->system == WindowSystem::X11) {
    h.platform = gpu::Platform::X11;
    h.native.window = reinterpret_cast<void*>(x11_window_);
  } else {
    h.platform = gpu::Platform::Wayland;
    h.native.window = egl_window_ ? egl_window_->egl_window : nullptr;
    h.native.resize = resize_wayland_egl_window;
  }
  return h;
}

}  // namespace tavrin::platform
