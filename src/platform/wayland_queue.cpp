/*
 * Opens, pumps and closes a private event queue; a pump follows libwayland's order of prepare,
 * flush, poll, then read or cancel.
 */
#include "platform/wayland_queue.h"

#include <poll.h>
#include <wayland-client.h>

namespace tavrin::platform {

WaylandQueue open_wayland_queue(wl_display* display) {
  WaylandQueue q;
  q.display = display;
  q.queue = wl_display_create_queue(display);
  // A wrapper puts the registry on our queue without racing the owner's dispatch.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), q.queue);
  q.registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  return q;
}

int pump_wayland_queue(WaylandQueue& q) {
  // Preparing fails while this queue still holds events, so those are dispatched until the read
  // can be announced.
  while (wl_display_prepare_read_queue(q.display, q.queue) != 0) {
    if (wl_display_dispatch_queue_pending(q.display, q.queue) < 0) return -1;
  }
  wl_display_flush(q.display);
  pollfd p{wl_display_get_fd(q.display), POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    if (wl_display_read_events(q.display) < 0) return -1;
  } else {
    // An announced read has to be carried out or withdrawn, otherwise another thread reading the
    // same connection would wait for it.
    wl_display_cancel_read(q.display);
  }
  return wl_display_dispatch_queue_pending(q.display, q.queue);
}

void close_wayland_queue(WaylandQueue& q) {
  if (q.registry) wl_registry_destroy(q.registry);
  if (q.queue) wl_event_queue_destroy(q.queue);
  q = WaylandQueue{};
}

}  // namespace tavrin::platform
