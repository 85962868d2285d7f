// What the application knows of its input devices between events: the pointer (where it is,
// whether its press went to the interface, panning, the mouse's stroke and the eraser), the
// keyboard's modifiers and what was typed for a text box not yet listening, the pen tablet and
// the Wayland text input, and touch (fingers, pinch, long press and the glide after a fling).
// Plain data, written by the event and idle steps.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "geometry/vocabulary.h"
#include "interface/pen_input.h"
#include "interface/touch_input.h"
#include "platform/wayland_tablet.h"
#include "platform/wayland_text_input.h"
#include "platform/wayland_touch.h"
#include "platform/window_event.h"

namespace tavrin {

// The fingers on the canvas.
struct TouchInput {
  std::unique_ptr<platform::TouchHook> touch_hook;
  TouchFilter touch_filter;                     // palm and interface fingers
  std::map<uint64_t, Vec2> touch_points;        // page fingers: last position (pixels)
  std::optional<Vec2> finger_pan_anchor;        // one finger pans
  bool multi_touch = false;                     // two fingers were down: inert until all lift
  std::optional<std::pair<Vec2, float>> pinch;  // midpoint and distance at the last step
  std::optional<TouchTimeBase> touch_time_base;
  bool finger_tool = false;                     // one finger works the tool (no pan)
  bool finger_stroke = false;                   // the live stroke is a finger's
  std::optional<LongPress> long_press;          // a finger that may open the canvas menu
  FlingTracker fling;
  PanStats pan_stats;  // the one-finger pan, for the glide diagnostics
};

// The window's key and text events, and the on-screen keyboard's deletions, that wait for the
// field of a text box to take the keyboard (see app/held_input.h).
struct HeldTextInput {
  std::vector<SDL_Event> events;  // in the order they came
  uint32_t delete_before = 0;     // deletions asked for meanwhile, given after the events
  uint32_t delete_after = 0;
  uint32_t frames = 0;  // frames drawn since the first came
};

struct InputState {
  bool debug_fling = false;  // TAVRIN_DEBUG_FLING was present at start
  Instant time_origin{};     // stroke point times are seconds since it
  Instant rest_since{};
  // The pointer as the window last reported it (physical pixels), and whether the press now
  // held down went to the interface rather than the canvas.
  std::optional<std::pair<float, float>> pointer_px;
  bool press_on_ui = false;
  // The interface acts on keys and clicks in its frames, a few a frame, the canvas on the
  // window's events as they come: so that a press is acted on after what came before it (a drag
  // right after a click on a tool is the new tool's, a box opened by a click right after the
  // tool's key does not get that key), however late the frames come, a press waits until the
  // toolkit has taken every key, text and button event before it, and the pointer's events and
  // keys after it wait behind it, in order. The toolkit's number of each event goes with it.
  struct HeldPointerEvent {
    platform::WindowEvent event;
    uint32_t toolkit_id = 0;
  };
  std::vector<HeldPointerEvent> held_pointer;
  // The window's key and text events that came after a held press, kept from the toolkit until
  // the press was acted on: a click that opens a text box gets the keys typed after it, which
  // would otherwise reach the toolkit before the box exists.
  std::vector<SDL_Event> behind_press;

  // Keyboard.
  platform::Modifiers modifiers;
  bool space_held = false;   // Space is down: the pointer pans
  bool pointer_pan = false;  // a pan by the pointer runs
  HeldTextInput held_text;   // typed before the text box's field had the keyboard

  // Mouse drawing.
  float pan_anchor_x = 0.0f;
  float pan_anchor_y = 0.0f;
  float pressure = 0.5f;  // given to the canvas for pointer strokes
  bool live_stroke = false;
  bool mouse_stroke = false;
  float rest_anchor_x = 0.0f;  // where the pointer last moved by more than 6 px x scale
  float rest_anchor_y = 0.0f;
  bool erasing = false;  // the eraser is down: from a right press (or an eraser press) to any release
  // A right press on the page that has erased nothing and stayed within 10 px × scale: its
  // release opens the canvas context menu there.
  std::optional<std::pair<float, float>> context_press_px;

  // Pen tablet and the Wayland text input (the layers only on a Wayland window).
  platform::TabletLayerPtr tablet;
  std::unique_ptr<platform::TextInputState> text_input;
  bool text_input_enabled = false;  // a text field had the keyboard in the last frame
  PenState pen;                     // the pen's tool, touch, pressure and button
  bool pen_near = false;            // the pen is in range (as `pen.near`)
  bool pen_stroke = false;          // the live stroke is the pen's
  std::optional<Instant> pen_left_at;

  TouchInput touch;
};

}  // namespace tavrin
