// A Wayland event queue of our own on a display connection that another part (SDL) owns and
// dispatches: the registry is requested on the queue, so every object bound from it delivers
// its events there, and a pump reads what the socket holds without waiting and dispatches only
// this queue. UI thread only.
#pragma once

struct wl_display;
struct wl_event_queue;
struct wl_registry;

namespace tavrin::platform {

struct WaylandQueue {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_registry* registry = nullptr;
};

// The queue and its registry; the caller adds its registry listener and flushes.
WaylandQueue open_wayland_queue(wl_display* display);

// Reads the socket without waiting and dispatches this queue; negative on a connection error.
int pump_wayland_queue(WaylandQueue& q);

// Destroys the registry and the queue (the objects bound from it first, by their owner).
void close_wayland_queue(WaylandQueue& q);

}  // namespace tavrin::platform
