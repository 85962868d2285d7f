// The headless half of the pen tablet: the plain records the tablet layer's tool events become,
// the order a batch of them is handled in, the ids of stylus buttons and their learning, and
// the pen's pressure. The records are copied out of the layer before anything is handled, so
// the layer's own state is free again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/ui_settings.h"

namespace tavrin {

enum class PenRecordKind : uint8_t { In = 0, Out = 1, Down = 2, Up = 3, Pose = 4, Button = 5 };

struct PenRecord {
  PenRecordKind kind = PenRecordKind::Pose;
  float x = 0.0f;  // Pose: logical pixels of the window surface
  float y = 0.0f;
  std::optional<float> raw_pressure;  // Pose: 0..1 as reported; none when the event carried none
  uint64_t button_id = 0;             // Button
  bool pressed = false;               // Button
  uint64_t tool_key = 0;              // the tool's identity while it is in range
  bool eraser = false;                // the eraser end or an eraser tool
};

// Puts a batch in handling order: a Down waits for the next Pose of the batch and comes right
// after it, so the stroke starts where the pose puts it and with its pressure; any other event
// (or another Down) first releases a waiting Down before itself, and a Down still waiting at the
// end comes last.
std::vector<PenRecord> order_pen_batch(const std::vector<PenRecord>& events);

// A stylus button's stored id: SipHash-1-3 with zero keys over the button code's four
// little-endian bytes, the same on every run.
uint64_t stylus_button_id(uint32_t code);

// What a pressed button does: its entry's action, or for an unknown button Erase, learned
// (appended to the list) while the list has room.
struct ButtonPress {
  StylusAction action = StylusAction::Erase;
  std::optional<size_t> row;  // the entry's index; none for an unlearned button
  bool learned = false;       // the list grew: the settings are to be saved
};
ButtonPress press_stylus_button(std::vector<StylusButton>& buttons, uint64_t id);

}  // namespace tavrin
