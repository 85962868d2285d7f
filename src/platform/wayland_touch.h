// The touch hook on Wayland: a wl_touch of our own on the window's seat, on its own queue, that
// records each touch event with the compositor's time in the process-wide touch-record queue
// (SDL's touch events carry no such time). A cancel ends every touch: it is recorded as a record
// of no phase, which ends the handler's search. UI thread only; pumped before SDL's events.
#pragma once

#include <memory>

#include "platform/wayland_queue.h"

struct wl_display;
struct wl_seat;
struct wl_touch;

namespace tavrin::platform {

struct TouchHook {
  TouchHook() = default;
  TouchHook(const TouchHook&) = delete;
  TouchHook& operator=(const TouchHook&) = delete;
  ~TouchHook();

  WaylandQueue q;
  wl_seat* seat = nullptr;
  wl_touch* touch = nullptr;
};

std::unique_ptr<TouchHook> create_touch_hook(wl_display* display);

// Reads what arrived and records it; negative on a connection error.
int pump_touch_hook(TouchHook& hook);

}  // namespace tavrin::platform
