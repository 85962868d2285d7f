// The status message: its record, setting it, its fading (full for 3 s, gone after 4 s) and the
// frames the fade needs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "interface/colours.h"

namespace tavrin {

// The status message shown by the interface. Setting it replaces the previous one.
struct Toast {
  std::string text;
  std::chrono::steady_clock::time_point shown_at{};
  bool error = false;  // a failure: shown without the success mark and in the warning colour
  // Set by its first drawn frame, which restarts `shown_at`: a toast set while the window is
  // still coming up (a slow first frame, a busy machine) is seen for its whole time.
  bool drawn = false;
};

using ToastClock = std::chrono::steady_clock;

inline constexpr float kToastFadeStart = 3.0f;  // seconds
inline constexpr float kToastLifetime = 4.0f;

// Replace the toast (and restart its time): a report, or a failure.
void set_toast(std::optional<Toast>& toast, std::string text, ToastClock::time_point now);
void set_error_toast(std::optional<Toast>& toast, std::string text, ToastClock::time_point now);

// Seconds since the toast was set; 0 when the clock reads earlier.
float toast_elapsed(const Toast& toast, ToastClock::time_point now);
// 255 up to 3 s, then (4 − e) × 255 clamped to 0..255 and cut to an integer.
uint8_t toast_opacity(float elapsed);

// The frame's colours at opacity a: fill, outline, shadow and the label. A failure is outlined
// in the warning red and its label is reddish, not the success green.
struct ToastColours {
  Rgba8 fill;
  Rgba8 outline;
  Rgba8 shadow;
  Rgba8 label;
};
ToastColours toast_colours(uint8_t opacity, bool error = false);

// The label's text: the check mark (a warning sign for a failure), a space, then the message.
std::string toast_label_text(const Toast& toast);

// Frames for the fade, after the interface pass: true when a frame is wanted at once (the fade
// runs); otherwise `redraw_at` is lowered to the start of the fade (an earlier instant stays).
bool toast_wants_frame(const std::optional<Toast>& toast, ToastClock::time_point now,
                       std::optional<ToastClock::time_point>& redraw_at);

}  // namespace tavrin
