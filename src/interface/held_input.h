// Keys and text typed into a text box of the page before its field has the keyboard. The field
// takes the keyboard a few frames after the click that opens the box (or after the tool bar gave
// it back); what is typed in between waits, in order, and goes to the field once it has the
// keyboard. What waits for a field that will not get the keyboard is thrown away, never given to
// something else. A pure decision; the application keeps the events and carries it out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// What the decision is asked about.
enum class HeldInputMoment : uint8_t {
  Key,         // a key went down or up (any key but Escape)
  Escape,      // Escape (or browser-back) went down or up
  Text,        // typed or composed text
  FrameDrawn,  // a frame was drawn: the field may have taken the keyboard in it
  BoxOpened,   // a press on the page finished the open box and opened another
  FocusLost,   // the window lost the keyboard
};

struct HeldInputContext {
  HeldInputMoment moment = HeldInputMoment::Key;
  bool box_open = false;                  // a text box of the page is being edited
  bool box_has_keyboard = false;          // its field has the keyboard
  bool other_field_has_keyboard = false;  // a text field of the interface has it instead
  size_t held = 0;                        // events waiting now
  uint32_t frames_held = 0;               // frames drawn since the first of them came
};

enum class HeldInputStep : uint8_t {
  Pass,    // the event goes on as it would without a box: to the interface and the shortcuts
  Hold,    // the event waits behind those already waiting
  Keep,    // nothing changes
  Replay,  // the field has the keyboard: the waiting events go to it, in order
  Drop,    // the waiting events (and the event asked about) are thrown away
};

// A field that has not taken the keyboard after this many frames will not take it soon.
inline constexpr uint32_t kHoldFrames = 30;
// At most this many events wait (a key is two or three: down, text, up).
inline constexpr size_t kMaxHeldEvents = 512;

// Keys and text wait while a box is open and no field has the keyboard, and behind what already
// waits; Escape never waits (it closes the box, so what waits is dropped). After a frame, what
// waits goes to the box's field once it has the keyboard and is dropped when the box closed,
// another field took the keyboard or kHoldFrames passed. A new box and a lost focus drop it.
HeldInputStep held_input_step(const HeldInputContext& context);

}  // namespace tavrin
