// When SDL may hold the pointer for a window. SDL grabs it (an X11 XGrabPointer) for the window
// of a press while a button is held, if its auto-capture is on, and lets go only once the
// program has read the release: a press in another window in between, as a quick hand or a
// script makes it, goes to the grabbing window and is lost. So the capture stays off while the
// pointer is inside the window, where the window system's own implicit grab of a held button
// suffices, and comes on only once a held button has taken the pointer out of the window (SDL
// delivers motion beyond the window's edge only while it captures), until the release.
//
// The state follows the pointer's presses, releases and leaves as plain data; the event loop
// applies the decision to SDL and sends a release SDL gives no window to the pressing one.
#pragma once

#include <cstdint>

#include "platform/window_event.h"

namespace tavrin::platform {

struct PointerCaptureInputs {
  bool button_held = false;
  // The pointer has left the pressing window since the press (coming back does not count: a
  // capture let go in between would end the window system's grab too).
  bool left_window = false;
};

// Whether SDL's auto-capture should be on.
bool capture_wanted(const PointerCaptureInputs& in);

struct PointerCapture {
  uint32_t buttons_held = 0;  // a bit per SDL button number
  WindowId pressed_in = 0;    // the window of the first press of the held buttons
  bool left_window = false;
};

PointerCaptureInputs capture_inputs(const PointerCapture& capture);

// A button went down or up in `window` (0 when SDL names none).
void follow_button(PointerCapture& capture, WindowId window, uint8_t button, bool pressed);
// The pointer left `window`.
void follow_leave(PointerCapture& capture, WindowId window);

// The window a release belongs to: the one SDL names, or the pressing window when SDL names
// none (the pointer was let go outside every window before the capture came on).
WindowId release_window(const PointerCapture& capture, WindowId reported);

// Sets SDL's auto-capture hint (before SDL starts, and whenever capture_wanted changes).
void set_auto_capture(bool on);

}  // namespace tavrin::platform
