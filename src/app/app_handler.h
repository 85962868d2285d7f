// The handler the event loop calls: builds the state on the first resume, passes the window's
// events on, drops and recreates the GPU surface around a suspend, and runs the idle step.
#pragma once

#include <memory>
#include <optional>

#include "app/app_state.h"
#include "base/build_trust.h"
#include "shell/app_error.h"
#include "platform/event_loop.h"

namespace tavrin {

class AppHandler final : public platform::ApplicationHandler {
 public:
  std::unique_ptr<AppState> state;  // none until the first successful resume
  std::optional<AppError> error;    // what create_app reported; main returns it
  BuildTrust trust;                 // the build's, given to create_app

  void resumed(platform::ActiveEventLoop& loop) override;
  void window_event(platform::ActiveEventLoop& loop, platform::WindowId window, platform::WindowEvent event) override;
  void suspended(platform::ActiveEventLoop& loop) override;
  void about_to_wait(platform::ActiveEventLoop& loop) override;
  void raw_event(const SDL_Event& event) override;
};

}  // namespace tavrin
