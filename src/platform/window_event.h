// The events of the application's window, as the window layer delivers them to the handler.
// Positions and sizes are physical pixels of the window's inner area.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tavrin::platform {

using WindowId = uint32_t;

struct Resized {
  uint32_t width = 0;
  uint32_t height = 0;
};
struct CloseRequested {};
struct RedrawRequested {};
struct Focused {
  bool gained = false;
};
struct ScaleFactorChanged {
  double scale_factor = 1.0;
};
struct DroppedFile {
  std::filesystem::path path;
};

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};
struct ModifiersChanged {
  Modifiers modifiers;
};

// keycode: the layout's key (an SDL keycode: the character of the unshifted key for printable
// keys); scancode: the physical key.
struct KeyboardInput {
  bool pressed = false;
  bool repeat = false;
  int32_t keycode = 0;
  uint32_t scancode = 0;
};

// Committed text of the keyboard or the input method.
struct TextCommitted {
  std::string text;
};
// The input method's composition in progress; empty text ends it.
struct TextPreedit {
  std::string text;
  int32_t cursor = 0;
  int32_t length = 0;
};

struct CursorMoved {
  float x = 0;
  float y = 0;
};
struct CursorEntered {};
struct CursorLeft {};

enum class MouseButton : uint8_t { Left, Middle, Right, Back, Forward, Other };
struct MouseInput {
  bool pressed = false;
  MouseButton button = MouseButton::Left;
};

// In lines; positive y scrolls up, positive x to the right.
struct MouseWheel {
  float x = 0;
  float y = 0;
};

enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };
struct Touch {
  uint64_t id = 0;
  TouchPhase phase = TouchPhase::Started;
  float x = 0;
  float y = 0;
  std::optional<float> force;  // 0..1 where the device reports it
};

using WindowEvent =
    std::variant<Resized, CloseRequested, RedrawRequested, Focused, ScaleFactorChanged, DroppedFile,
                 ModifiersChanged, KeyboardInput, TextCommitted, TextPreedit, CursorMoved, CursorEntered,
                 CursorLeft, MouseInput, MouseWheel, Touch>;

}  // namespace tavrin::platform
