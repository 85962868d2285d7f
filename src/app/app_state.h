// The one record of everything the running application owns. Built whole by create_app on the
// first resume, lent to every handler step on the UI thread, dropped by main after the loop.
// It holds a few records by concern: the open notebook, the interface's own state, input,
// editing and the workers; a step takes the records it works on where it can.
//
// Teardown order matters (the autosave must finish while the notebook lock is held, the PDF
// render and picture decode threads must be told to stop before the lock goes, the presence
// file goes last), so the destructor releases the members explicitly in that order rather than
// leaving it to C++'s reverse order.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/editing_state.h"
#include "app/gui.h"
#include "app/input_state.h"
#include "app/open_notebook.h"
#include "app/workers.h"
#include "base/allocator.h"
#include "base/clock.h"
#include "gpu/canvas_renderer.h"
#include "gpu/pdf_previews.h"
#include "interface/share_window.h"
#include "interface/ui_state.h"
#include "platform/window.h"
#include "render/view_limits.h"
#include "shell/page_flags.h"
#include "settings/ui_settings.h"

namespace tavrin {

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  std::unique_ptr<Gui> gui;  // it releases GL objects on the canvas's context
  // The pages sidebar's PDF thumbnails, GL textures on the canvas's context like the GUI's.
  gpu::PdfPreviewTextures pdf_previews;
  std::optional<std::filesystem::path> settings_path;  // config_dir()/ui.json; none without one
  UiSettings settings;
  std::shared_ptr<platform::Window> window;
  std::unique_ptr<gpu::Canvas> canvas;  // present once create_app has finished
  OpenNotebook notebook;
  UiState ui;
  InputState input;
  EditingState editing;
  Workers workers;
  // The share window's search field.
  ShareWindowState share_window;

  // The frame's own values.
  std::optional<Instant> redraw_at;  // a redraw the frame asked for later
  FollowView last_follow_view;       // the view at which the frame's page follow last ran
  HeapTrim heap_trim;                // what the heap kept resident when it was last trimmed
  // The page form, refreshed before every idle step and window event.
  PageFlags page_form;
  // The shown page as the notice of text that cannot be drawn last saw it: the canvas's
  // notebook number, the page id and how many of its text boxes were placeholders.
  struct PlaceholderNotice {
    uint64_t notebook = 0;
    uint64_t page_id = 0;
    size_t placeholders = 0;
  } placeholder_notice;
};

}  // namespace tavrin
