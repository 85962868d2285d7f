// The client side of the tests' own Wayland compositor, kept apart from the compositor's
// sources (the client and server protocol headers cannot share a file): a connection and a
// surface of the client's own.
#pragma once

#include <string>

struct wl_display;

namespace tavrin::test {

// Connects to the socket name in XDG_RUNTIME_DIR; null when that fails.
wl_display* connect_wayland(const std::string& socket);
void disconnect_wayland(wl_display* display);

// Makes one wl_surface through the compositor's wl_compositor (kept until disconnect); true
// when the compositor acknowledged it.
bool make_wayland_surface(wl_display* display);

}  // namespace tavrin::test
