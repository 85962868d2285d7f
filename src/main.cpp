// Entry of tavrin: chooses the window system, runs the one event loop with the application's
// handler, and turns a failed start into a sentence of advice in the interface language (when
// the cause is known), "Error: ..." and exit status 1. No arguments are read.
// The build's trust settings (its update key, and whether the environment may replace the
// download sources, in builds for the tests) arrive as definitions of this file only.
#include <cstdio>
#include <optional>

#include "app/app_handler.h"
#include "shell/app_error.h"
#include "base/allocator.h"
#include "net/http_client.h"
#include "platform/event_loop.h"
#include "shell/startup_hint.h"
#include "shell/window_system.h"

#ifndef TAVRIN_UPDATE_PUBLIC_KEY
#define TAVRIN_UPDATE_PUBLIC_KEY ""
#endif
#ifndef TAVRIN_TEST_OVERRIDES
#define TAVRIN_TEST_OVERRIDES 0
#endif

namespace {

tavrin::Status<tavrin::AppError> run(std::optional<tavrin::WindowSystem> forced, const tavrin::WindowSystemEnv& env) {
  using tavrin::AppError;
  auto created = tavrin::platform::EventLoop::create(forced, env);
  if (!created) {
    return tavrin::make_error(AppError::from_text(created.error(), tavrin::window_layer_fault(forced, env)));
  }
  std::optional<tavrin::platform::EventLoop> loop(std::move(created).value());
  tavrin::AppHandler handler;
  handler.trust = tavrin::BuildTrust{TAVRIN_UPDATE_PUBLIC_KEY, TAVRIN_TEST_OVERRIDES != 0};
  auto ran = loop->run(handler);
  loop.reset();  // the loop goes first, then the application state
  handler.state.reset();
  if (!ran) return tavrin::make_error(AppError::from_text(ran.error()));
  if (handler.error) return tavrin::make_error(std::move(*handler.error));
  return tavrin::Unit{};
}

}  // namespace

int main() {
  tavrin::tune_allocator();
  tavrin::net::http_global_init();  // before any thread makes a request
  const tavrin::WindowSystemEnv env = tavrin::read_window_system_env();
  const tavrin::WindowSystemChoice choice = tavrin::choose_window_system(env);
  std::fputs(choice.announcement.c_str(), stderr);
  const auto result = run(choice.forced, env);
  if (!result) {
    std::fflush(stdout);
    const auto hint = tavrin::startup_hint(result.error().fault, choice.forced, tavrin::read_startup_hint_env(env),
                                           tavrin::startup_language_is_english());
    if (hint) std::fputs((*hint + "\n").c_str(), stderr);
    std::fputs(tavrin::exit_error_line(result.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}
