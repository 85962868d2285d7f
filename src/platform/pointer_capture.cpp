/*
 * Tracks held buttons as bits, so that a capture is wanted only from the moment a held pointer
 * leaves its pressing window until the last button is released.
 */
#include "platform/pointer_capture.h"

#include <SDL2/SDL.h>

namespace tavrin::platform {

bool capture_wanted(const PointerCaptureInputs& in) { return in.button_held && in.left_window; }

PointerCaptureInputs capture_inputs(const PointerCapture& capture) {
  return {.button_held = capture.buttons_held != 0, .left_window = capture.left_window};
}

void follow_button(PointerCapture& capture, WindowId window, uint8_t button, bool pressed) {
  // Button 3 gives 8; from 32 up the shift would be undefined, so the mask stays unchanged.
  const uint32_t bit = button < 32 ? uint32_t{1} << button : 0;
  if (pressed) {
    if (capture.buttons_held == 0) {
      capture.pressed_in = window;
      capture.left_window = false;
    }
    capture.buttons_held |= bit;
    return;
  }
  capture.buttons_held &= ~bit;
  // This forgets the pressing window, so release_window must be asked before the last release is
  // followed.
  if (capture.buttons_held == 0) capture = {};
}

void follow_leave(PointerCapture& capture, WindowId window) {
  if (capture.buttons_held != 0 && window == capture.pressed_in) capture.left_window = true;
}

WindowId release_window(const PointerCapture& capture, WindowId reported) {
  return reported != 0 ? reported : capture.pressed_in;
}

void set_auto_capture(bool on) {
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, on ? "1" : "0", SDL_HINT_OVERRIDE);
}

}  // namespace tavrin::platform
