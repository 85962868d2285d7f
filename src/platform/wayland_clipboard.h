// The desktop's clipboard on Wayland, through wl_data_device on the window's own connection
// (the one SDL opened): a queue of its own with the first seat and the data device manager,
// dispatched by a thread named "clipboard" that keeps the offers other programs make with
// their types and serves our own picture when another program asks for it. Setting the
// selection needs the serial of a recent input event; our own keyboard and pointer objects on
// the seat hear the same events as SDL's and keep the latest. A read asks the owner to write
// into a pipe and waits at most a second for each piece, stopping as soon as the content would
// pass the caller's byte cap.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "editing/system_clipboard.h"

struct wl_display;

namespace tavrin::platform {

// Opens the clipboard on the connection; fails when the compositor offers no seat or no data
// device manager, or the connection broke.
Result<std::shared_ptr<SystemClipboard>, std::string> open_wayland_clipboard(wl_display* display);

}  // namespace tavrin::platform
