// The one event loop of the process, over SDL2. It is created with the window system already
// decided (SDL is told which one to use and never chooses itself), runs a handler until the
// handler asks it to exit, and sleeps between rounds as the handler's last wake-up said.
//
// One round: pending events go to `window_event`; then each window whose redraw was requested
// gets one `RedrawRequested`; then `about_to_wait`; then the loop sleeps until the wake-up's
// instant or the next event. `resumed` comes once before the first round.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "platform/window.h"
#include "platform/window_event.h"
#include "shell/wakeup.h"
#include "shell/window_system.h"

union SDL_Event;

namespace tavrin::platform {

struct SdlContext;

// The loop as the handler sees it during a callback.
class ActiveEventLoop {
 public:
  ActiveEventLoop(const ActiveEventLoop&) = delete;
  ActiveEventLoop& operator=(const ActiveEventLoop&) = delete;

  // Creates a window and shows it. The error is the layer's text.
  Result<std::shared_ptr<Window>, std::string> create_window(const WindowAttributes& attributes);

  // Ends the loop after the current callback.
  void exit() { exit_requested_ = true; }
  bool exiting() const { return exit_requested_; }

  // How the loop sleeps after this round: until `wakeup.at`, or until the next event.
  void set_control_flow(const Wakeup& wakeup) { control_flow_ = wakeup; }
  const Wakeup& control_flow() const { return control_flow_; }

  WindowSystem window_system() const;

  // When this round last found the queue empty: every event that had come by then has been
  // handed on. A frame drawn after it can take long enough for new moves to queue up unseen.
  Instant events_read_at() const { return events_read_at_; }

 private:
  friend class EventLoop;
  explicit ActiveEventLoop(std::shared_ptr<SdlContext> context) : context_(std::move(context)) {}

  std::shared_ptr<SdlContext> context_;
  bool exit_requested_ = false;
  Wakeup control_flow_;
  Instant events_read_at_{};
};

class ApplicationHandler {
 public:
  virtual ~ApplicationHandler() = default;
  virtual void resumed(ActiveEventLoop& loop) = 0;
  virtual void window_event(ActiveEventLoop& loop, WindowId window, WindowEvent event) = 0;
  virtual void suspended(ActiveEventLoop& loop) = 0;
  virtual void about_to_wait(ActiveEventLoop& loop) = 0;
  // Every event as SDL delivered it, before it becomes a window event: the interface toolkit's
  // back end reads SDL's own records (keys, text, pointer, wheel, fingers).
  virtual void raw_event(const SDL_Event& event) { (void)event; }
};

class EventLoop {
 public:
  // Starts SDL's video subsystem on the chosen window system (or the layer's own choice over
  // `env` when none is forced). Only one loop per process: a second creation fails.
  static Result<EventLoop, std::string> create(std::optional<WindowSystem> forced, const WindowSystemEnv& env);

  EventLoop(EventLoop&&) noexcept = default;
  EventLoop& operator=(EventLoop&&) noexcept = default;
  ~EventLoop();

  // Runs until the handler asks for exit; the error is the layer's text.
  Status<std::string> run(ApplicationHandler& handler);

 private:
  EventLoop() = default;
  std::shared_ptr<SdlContext> context_;
};

}  // namespace tavrin::platform
