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

#include "autosave.h"
#include "base/clock.h"
#include "document.h"
#include "gpu/canvas_renderer.h"
#include "manifest_records.h"
#include "math_assist.h"
#include "model_services.h"
#include "platform/window.h"
#include "platform/window_event.h"
#include "shapes/recognise.h"
#include "storage/lock.h"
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
  std::unique_ptr<gpu::Canvas> canvas;  // present once create_app has finished
  std::filesystem::path storage_root;
  std::filesystem::path notebook_dir;
  Document document;
  NotebookManifest manifest;
  std::unique_ptr<Autosave> autosave;  // its worker runs from start-up to shutdown

  // The interface's share of the state that the shell and the input read and write.
  Tool tool = Tool::Pen;
  bool read_only = false;  // the notebook could not be locked: nothing is edited or saved
  std::optional<Toast> toast;
  Rgba pen_colour{};
  float pen_width_mm = 0.5f;
  float highlighter_width_mm = 6.0f;
  Rgba highlighter_colour{};
  uint8_t fill_style = 0;
  bool continuous_layout = false;  // page-form flags, refreshed before every step
  bool endless_page = false;
  bool can_switch_endless = false;
  MathAssistState math_assist;

  std::optional<NotebookLock> lock;  // none when locking failed

  // Plain values.
  bool debug_fling = false;  // TAVRIN_DEBUG_FLING was present at start
  Instant time_origin{};     // stroke point times are seconds since it
  Instant rest_since{};
  std::optional<Instant> redraw_at;  // a redraw the frame asked for later
  float pointer_x = 0.0f;  // last pointer position, physical pixels
  float pointer_y = 0.0f;
  platform::Modifiers modifiers;
  float pressure = 0.5f;  // given to the canvas for pointer strokes
  bool live_stroke = false;
  bool mouse_stroke = false;
  bool pointer_pan = false;
  float pan_anchor_x = 0.0f;
  float pan_anchor_y = 0.0f;
  bool space_held = false;
  float rest_anchor_x = 0.0f;
  float rest_anchor_y = 0.0f;
  bool shape_snapped = false;
  std::optional<RecognizedShape> pending_shape;
  std::optional<AutosaveError> quit_error;  // a failed shutdown save; a second close retries
};

}  // namespace tavrin
