// A Wayland compositor of the tests' own that hosts a real client program: made with
// libwayland-server on a socket in a runtime directory of the test's choice and run on a thread
// of its own. It gives what an SDL2 window drawn by Mesa's software EGL over wl_shm needs
// (compositor and surfaces whose frames are answered at once, shm, xdg shell with one configured
// size, an output, a seat with pointer, an xkb keyboard and touch) and what a notes program asks beyond
// that: the tablet manager (v2) with a scripted stylus that has a pen and an eraser end, and the
// data device manager, whose selection another program can own (the test's bytes by type) or the
// client can own (the test reads it from the client's source, as another program would).
// Every input goes to every object of its kind that the client made on the seat, as a desktop
// compositor sends it. The test thread only posts work to the compositor's thread and waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::test {

// What the compositor has seen of its client, copied on its thread.
struct HostView {
  bool window_shown = false;  // the toplevel acknowledged its configure and committed a buffer
  std::string title;          // the toplevel's
  size_t pointers = 0;
  size_t keyboards = 0;
  size_t touches = 0;
  size_t tablet_seats = 0;
  size_t data_devices = 0;
  // The client's own selection: its types, and the serial it was set with (0 when none).
  std::vector<std::string> selection_types;
  uint32_t selection_serial = 0;
  std::vector<uint32_t> input_serials;  // serials of the input events sent so far
};

enum class StylusTool { Pen, Eraser };

// One step of a stylus script; each step ends with a frame, 8 ms after the previous one.
struct StylusStep {
  enum class Kind { In, Out, Down, Up, Motion, Button } kind = Kind::Motion;
  double x = 0;  // Motion: surface-local position
  double y = 0;
  std::optional<double> pressure;  // Motion: 0..1, sent with the position
  uint32_t button = 0;             // Button: the input event code
  bool pressed = false;
};

// One step of a finger script: down, motion or up of a touch point, with the compositor time
// `after_ms` after the previous step; each step ends with a frame.
struct TouchStep {
  enum class Kind { Down, Motion, Up } kind = Kind::Motion;
  int32_t id = 0;
  double x = 0;  // Down and Motion: surface-local position
  double y = 0;
  uint32_t after_ms = 0;
};

class WaylandHost {
 public:
  // Starts on a new socket in `runtime_dir` (the client's XDG_RUNTIME_DIR); null with the reason
  // in `why` when the display, its socket or the keymap cannot be made.
  static std::unique_ptr<WaylandHost> start(const std::filesystem::path& runtime_dir, int32_t width,
                                            int32_t height, std::string& why);
  ~WaylandHost();
  WaylandHost(const WaylandHost&) = delete;
  WaylandHost& operator=(const WaylandHost&) = delete;

  const std::string& socket() const;
  HostView view();

  // The stylus, in range of the toplevel, with the given end.
  void stylus(StylusTool tool, const std::vector<StylusStep>& steps);
  // The pointer over the toplevel (entering it first), and its buttons (input event codes).
  void pointer_to(double x, double y);
  void pointer_button(uint32_t button, bool pressed);
  // Fingers on the toplevel, timed by the script, not by when the steps are sent.
  void touch(const std::vector<TouchStep>& steps);
  // Presses the keys in order and releases them in reverse (input event codes): {KEY_LEFTCTRL, KEY_V}.
  void keys(const std::vector<uint32_t>& codes);

  // Asks the toplevel to close, as the window's close button does.
  void close_window();

  // Another program takes the selection with these bytes by type.
  void offer_selection(const std::map<std::string, std::string>& bytes_by_type);
  // Reads the client's selection of this type through a pipe; none when it has none, or the
  // client does not finish writing within `limit`.
  std::optional<std::string> read_selection(const std::string& type, std::chrono::milliseconds limit);

  struct State;

 private:
  WaylandHost() = default;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin::test
