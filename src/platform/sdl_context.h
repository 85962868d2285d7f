// The window layer's shared state behind the event loop and its windows: SDL's video subsystem,
// initialised once per process and shut down when the loop and the last window are gone (so a
// window dropped after the loop ends still has its display), the registry of live windows and
// the system cursors. Internal to src/platform/.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "platform/window_event.h"
#include "shell/window_system.h"

namespace tavrin::platform {

// The redraw flag of one window. Any thread may raise it; the first raise since the loop last
// delivered a redraw wakes the loop with a user event, later ones only find the flag set.
struct RedrawSignal {
  std::mutex mutex;  // keeps the push and the window's end apart
  bool alive = true;
  std::atomic<bool> pending{false};
  uint32_t event_type = 0;
  WindowId window = 0;

  void request();
  void close();
};

struct WindowRecord {
  std::shared_ptr<RedrawSignal> redraw;
  SDL_Window* sdl = nullptr;
  double scale_factor = 1.0;
  // The frame pacing of the window (shell/frame_pacing.h).
  std::chrono::nanoseconds refresh_period{0};
  std::optional<Instant> last_frame;
  bool swap_waits = false;
};

// One refresh of the display the window is on (shell/frame_pacing.h's fallback when SDL does
// not know the rate).
std::chrono::nanoseconds display_refresh_period(SDL_Window* window);

inline constexpr size_t kCursorCount = SDL_NUM_SYSTEM_CURSORS;

struct SdlContext {
  SdlContext() = default;
  SdlContext(const SdlContext&) = delete;
  SdlContext& operator=(const SdlContext&) = delete;
  ~SdlContext();

  WindowSystem system = WindowSystem::X11;
  uint32_t redraw_event_type = 0;
  std::map<WindowId, WindowRecord> windows;  // UI thread only
  std::array<SDL_Cursor*, kCursorCount> cursors{};
};

}  // namespace tavrin::platform
