// The Wayland text input (version 3) of our own beside SDL's: an on-screen keyboard deletes text
// by asking the client to delete around the cursor, and these requests are summed here so the
// frame turns them into Backspace and Delete presses for the GUI toolkit. Composed and pre-edit
// text are SDL's business and ignored here. On its own queue; UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wayland_queue.h"

struct wl_display;
struct wl_seat;
struct zwp_text_input_manager_v3;
struct zwp_text_input_v3;

namespace tavrin::platform {

struct TextInputState {
  TextInputState() = default;
  TextInputState(const TextInputState&) = delete;
  TextInputState& operator=(const TextInputState&) = delete;
  ~TextInputState();

  WaylandQueue q;
  wl_seat* seat = nullptr;
  zwp_text_input_manager_v3* text_input_manager = nullptr;
  zwp_text_input_v3* text_input_object = nullptr;
  uint32_t delete_before = 0;  // summed since the frame last took them
  uint32_t delete_after = 0;
};

// Requests the registry on a queue of its own and flushes; the seat and the manager are bound
// when the first step dispatches their announcements.
std::unique_ptr<TextInputState> create_text_input(wl_display* display);

// Dispatches what arrived, without waiting; makes the text input once seat and manager are known.
void text_input_step(TextInputState& state);

// The deletions asked for since the last call: (before, after), both set back to 0.
std::pair<uint32_t, uint32_t> take_text_input_deletes(TextInputState& state);

// Enables the text input with a surrounding text of one space and the cursor behind it, commits
// and flushes (nothing before the text input exists).
void offer_surrounding_text(TextInputState& state);

}  // namespace tavrin::platform
