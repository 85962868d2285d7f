// The one record of everything the running application owns. Built whole by create_app on the
// first resume, lent to every handler step on the UI thread, dropped by main after the loop.
//
// Teardown order matters (the autosave must finish while the notebook lock is held, the PDF
// render thread must be told to stop before the lock goes, the presence file goes last), so the
// destructor releases the members explicitly in declaration order rather than leaving it to
// C++'s reverse order.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "canvas.h"
#include "platform/window.h"
#include "ui_settings.h"

namespace tavrin {

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  // Members, in teardown order.
  std::optional<std::filesystem::path> settings_path;  // config_dir()/ui.json; none without one
  UiSettings settings;
  std::shared_ptr<platform::Window> window;
  std::optional<Canvas> canvas;  // present once create_app has finished

  // Plain values.
  bool debug_fling = false;  // TAVRIN_DEBUG_FLING was present at start
  Instant time_origin{};     // stroke point times are seconds since it
  Instant rest_since{};
  std::optional<Instant> redraw_at;  // a redraw the frame asked for later
};

}  // namespace tavrin
