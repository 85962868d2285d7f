/*
 * Finds the compositor's wl_compositor global through the registry and makes one bare surface from
 * it, keeping each proxy in g_kept under its connection so that disconnect_wayland can destroy
 * them while the connection still exists.
 */
#include "support/wayland_client.h"

#include <wayland-client.h>

#include <cstring>
#include <map>
#include <vector>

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

// The proxies made for each connection's surface, destroyed before it disconnects (the
// connection frees none of them).
std::map<wl_display*, std::vector<wl_proxy*>> g_kept;

}  // namespace

wl_display* connect_wayland(const std::string& socket) { return wl_display_connect(socket.c_str()); }

void disconnect_wayland(wl_display* display) {
  if (!display) return;
  if (auto kept = g_kept.find(display); kept != g_kept.end()) {
    // Newest first, so the surface goes before the wl_compositor and registry it came from.
    for (auto it = kept->second.rbegin(); it != kept->second.rend(); ++it) wl_proxy_destroy(*it);
    g_kept.erase(kept);
  }
  wl_display_disconnect(display);
}

bool make_wayland_surface(wl_display* display) {
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  std::vector<wl_proxy*>& kept = g_kept[display];
  kept.push_back(reinterpret_cast<wl_proxy*>(registry));
  wl_registry_add_listener(registry, &kListener, &g);
  // The round trip returns once the registry has announced its globals, so g.compositor is settled
  // by then.
  const bool listed = wl_display_roundtrip(display) >= 0;
  if (g.compositor != nullptr) kept.push_back(reinterpret_cast<wl_proxy*>(g.compositor));
  if (!listed || g.compositor == nullptr) return false;
  kept.push_back(reinterpret_cast<wl_proxy*>(wl_compositor_create_surface(g.compositor)));
  // The second round trip sends the surface request and returns after the compositor has handled
  // it; it is negative if that raised a protocol error.
  return wl_display_roundtrip(display) >= 0;
}

}  // namespace tavrin::test
