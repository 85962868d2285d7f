/*
 * Records touch events with their compositor time in the process-wide queue. The objects come up
 * in a chain driven by the pumps: the registry announces the seat, the seat reports its
 * capabilities, and a touch capability leads to the touch object whose handlers write the records.
 * Nothing is recorded until that chain has run.
 */
#include "platform/wayland_touch.h"

#include <wayland-client.h>

#include <string_view>

#include "interface/touch_input.h"

namespace tavrin::platform {
namespace {

void record(int32_t id, TouchRecordPhase phase, uint32_t time) {
  // Widening through int64_t keeps the sign: id 5 stays 5, and -1 would become the largest 64-bit
  // value.
  touch_records().push(TouchRecord{static_cast<uint64_t>(static_cast<int64_t>(id)), phase, time});
}

void on_down(void*, wl_touch*, uint32_t, uint32_t time, wl_surface*, int32_t id, wl_fixed_t, wl_fixed_t) {
  record(id, TouchRecordPhase::Started, time);
}
void on_up(void*, wl_touch*, uint32_t, uint32_t time, int32_t id) { record(id, TouchRecordPhase::Ended, time); }
void on_motion(void*, wl_touch*, uint32_t time, int32_t id, wl_fixed_t, wl_fixed_t) {
  record(id, TouchRecordPhase::Moved, time);
}
void on_frame(void*, wl_touch*) {}
void on_cancel(void*, wl_touch*) { touch_records().push(TouchRecord{0, TouchRecordPhase::None, 0}); }
// The two null entries are the shape and orientation events, which came with version 6. The touch
// object inherits version 1 from the seat, so they are not sent to it.
const wl_touch_listener kTouchListener = {on_down, on_up, on_motion, on_frame, on_cancel, nullptr, nullptr};

void on_capabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* hook = static_cast<TouchHook*>(data);
  // Capabilities can be announced again when devices change; the null check keeps the first touch
  // object from being replaced and lost.
  if ((caps & WL_SEAT_CAPABILITY_TOUCH) && hook->touch == nullptr) {
    hook->touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(hook->touch, &kTouchListener, hook);
  }
}
void on_name(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {on_capabilities, on_name};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* hook = static_cast<TouchHook*>(data);
  if (std::string_view(interface) == "wl_seat" && hook->seat == nullptr) {
    hook->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    wl_seat_add_listener(hook->seat, &kSeatListener, hook);
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

TouchHook::~TouchHook() {
  if (touch) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(touch));
  if (seat) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat));
  // The queue goes last, once the touch and seat proxies attached to it are gone.
  close_wayland_queue(q);
}

std::unique_ptr<TouchHook> create_touch_hook(wl_display* display) {
  auto hook = std::make_unique<TouchHook>();
  hook->q = open_wayland_queue(display);
  wl_registry_add_listener(hook->q.registry, &kRegistryListener, hook.get());
  // Sends the registry request without waiting, so the seat and the touch object appear during the
  // pumps that follow.
  wl_display_flush(display);
  return hook;
}

int pump_touch_hook(TouchHook& hook) { return pump_wayland_queue(hook.q); }

}  // namespace tavrin::platform
