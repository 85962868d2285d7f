/*
 * Keeps one message slot and works out how it looks at a given moment. Setting a toast replaces
 * the one before and restarts its time. The opacity follows from the elapsed time, and the colours
 * from that opacity. toast_wants_frame tells the window when to draw again.
 */
#include "interface/toast.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"

namespace tavrin {

void set_toast(std::optional<Toast>& toast, std::string text, ToastClock::time_point now) {
  toast = Toast{std::move(text), now, false};
}

void set_error_toast(std::optional<Toast>& toast, std::string text, ToastClock::time_point now) {
  toast = Toast{std::move(text), now, true};
}

float toast_elapsed(const Toast& toast, ToastClock::time_point now) {
  if (now <= toast.shown_at) return 0.0f;
  return std::chrono::duration<float>(now - toast.shown_at).count();
}

uint8_t toast_opacity(float elapsed) {
  if (elapsed <= kToastFadeStart) return 255;
  // The fade runs over the last second of the lifetime: half a second before its end a is 127.5,
  // and from the end on 0.
  const float a = clamp_f((kToastLifetime - elapsed) * 255.0f, 0.0f, 255.0f);
  return saturating_cast<uint8_t>(a);
}

ToastColours toast_colours(uint8_t a, bool error) {
  ToastColours c;
  // The cap keeps the fill slightly see-through; it starts to fade only once a drops below 235.
  c.fill = premultiplied_at(20, 25, 30, std::min<uint8_t>(a, 235));
  c.outline = error ? premultiplied_at(235, 87, 87, a) : premultiplied_at(46, 204, 113, a);
  c.shadow = premultiplied_at(0, 0, 0, std::min<uint8_t>(a, 130));
  c.label = error ? premultiplied_at(255, 220, 220, a) : premultiplied_at(220, 255, 230, a);
  return c;
}

std::string toast_label_text(const Toast& toast) {
  // Many failure texts already begin with their own warning sign; it is not doubled.
  if (toast.error && toast.text.starts_with("\xE2\x9A\xA0")) return toast.text;
  return (toast.error ? "\xE2\x9A\xA0 " : "\xE2\x9C\x94 ") + toast.text;  // ⚠ or ✔
}

bool toast_wants_frame(const std::optional<Toast>& toast, ToastClock::time_point now,
                       std::optional<ToastClock::time_point>& redraw_at) {
  if (!toast) return false;
  const auto fade = toast->shown_at + std::chrono::duration_cast<ToastClock::duration>(
                                          std::chrono::duration<float>(kToastFadeStart));
  if (now >= fade) return true;
  // Before the fade nothing moves, so one wake-up at its start is enough. An earlier time already
  // requested is kept.
  if (!redraw_at || fade < *redraw_at) redraw_at = fade;
  return false;
}

}  // namespace tavrin
