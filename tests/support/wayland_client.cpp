#include "support/wayland_client.h"

#include <wayland-client.h>

#include <cstring>

namespace tavrin::test {
namespace {

struct Globals {
  wl_compositor* compositor = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_compositor") == 0 && g->compositor == nullptr) {
    g->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {on_global, on_global_remove};

}  // namespace

wl_display* connect_wayland(const std::string& socket) { return wl_display_connect(socket.c_str()); }

void disconnect_wayland(wl_display* display) {
  if (display) wl_display_disconnect(display);
}

bool make_wayland_surface(wl_display* display) {
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &g);
  if (wl_display_roundtrip(display) < 0 || g.compositor == nullptr) return false;
  wl_compositor_create_surface(g.compositor);
  return wl_display_roundtrip(display) >= 0;
}

}  // namespace tavrin::test
