// The window system's events read while the loop cannot run yet (the start-up reading a long
// notebook on another thread): the connection keeps answering (a window manager's ping, the
// window's exposure) and what arrives stays queued for the loop, keys and clicks included.
#pragma once

namespace tavrin::platform {

// Reads what the window system sent into the queue; on the loop's thread only.
void pump_window_events();

// Whether the queue holds a request to end: the window closed, the session ending, or Ctrl+Q.
// The queue is left as it is. On the loop's thread only.
bool quit_is_queued();

}  // namespace tavrin::platform
