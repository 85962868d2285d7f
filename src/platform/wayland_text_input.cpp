/*
 * Adds up the compositor's requests to delete text around the cursor until the caller takes the
 * totals. Creation only asks for the registry; repeated steps dispatch the announcements, bind the
 * seat and the manager, and then make the text input. The listeners write straight into the
 * TextInputState, which the take function reads and resets.
 */
#include "platform/wayland_text_input.h"

#include <wayland-client.h>

#include <string_view>
#include <utility>

#include <text-input-unstable-v3-client.h>

namespace tavrin::platform {
namespace {

void on_enter(void*, zwp_text_input_v3*, wl_surface*) {}
void on_leave(void*, zwp_text_input_v3*, wl_surface*) {}
void on_preedit(void*, zwp_text_input_v3*, const char*, int32_t, int32_t) {}
void on_commit(void*, zwp_text_input_v3*, const char*) {}
void on_delete(void* data, zwp_text_input_v3*, uint32_t before, uint32_t after) {
  auto* s = static_cast<TextInputState*>(data);
  s->delete_before += before;  // unsigned: wraps
  s->delete_after += after;
}
void on_done(void*, zwp_text_input_v3*, uint32_t) {}
// Handlers are matched to events by position, so the empty ones have to keep their places.
const zwp_text_input_v3_listener kTextInputListener = {on_enter, on_leave, on_preedit, on_commit, on_delete, on_done};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* s = static_cast<TextInputState*>(data);
  const std::string_view i(interface);
  if (i == "wl_seat" && s->seat == nullptr) {
    s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (i == "zwp_text_input_manager_v3" && s->text_input_manager == nullptr) {
    s->text_input_manager = static_cast<zwp_text_input_manager_v3*>(
        wl_registry_bind(registry, name, &zwp_text_input_manager_v3_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

TextInputState::~TextInputState() {
  // Dropping it sends no request: the proxies are only freed.
  if (text_input_object) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(text_input_object));
  if (text_input_manager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(text_input_manager));
  if (seat) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat));
  // The queue is destroyed last, after the proxies attached to it.
  close_wayland_queue(q);
}

std::unique_ptr<TextInputState> create_text_input(wl_display* display) {
  auto s = std::make_unique<TextInputState>();
  s->q = open_wayland_queue(display);
  // The listener keeps this raw address, so the state has to stay where it is on the heap for as
  // long as the registry exists.
  wl_registry_add_listener(s->q.registry, &kRegistryListener, s.get());
  wl_display_flush(display);
  return s;
}

void text_input_step(TextInputState& s) {
  (void)pump_wayland_queue(s.q);
  // The seat and the manager can be announced in either order, so this waits for both. The null
  // check on the object makes it happen once.
  if (s.text_input_object == nullptr && s.text_input_manager != nullptr && s.seat != nullptr) {
    s.text_input_object = zwp_text_input_manager_v3_get_text_input(s.text_input_manager, s.seat);
    zwp_text_input_v3_add_listener(s.text_input_object, &kTextInputListener, &s);
  }
}

std::pair<uint32_t, uint32_t> take_text_input_deletes(TextInputState& s) {
  // Requests for 2 and then 3 before the cursor give (5, 0), and a second call right after gives
  // (0, 0).
  return {std::exchange(s.delete_before, 0), std::exchange(s.delete_after, 0)};
}

void offer_surrounding_text(TextInputState& s) {
  if (s.text_input_object == nullptr) return;
  zwp_text_input_v3_enable(s.text_input_object);
  // Cursor and anchor are both at byte 1, behind the space, so nothing is selected and there is
  // one byte before the cursor to delete.
  zwp_text_input_v3_set_surrounding_text(s.text_input_object, " ", 1, 1);
  zwp_text_input_v3_commit(s.text_input_object);
  wl_display_flush(s.q.display);
}

}  // namespace tavrin::platform
