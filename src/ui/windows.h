// The windows over the canvas, the toast and the two warnings, in their drawing order, each
// anchored over the part of the screen the tool bar leaves free. The unsaved-changes warning's
// body is drawn here; the other bodies belong to their own modules and are handed in, and a
// window whose body is not given shows its heading, whose close button closes it.
#pragma once

#include <functional>
#include <string>

#include "model/document.h"
#include "ui/frame_inputs.h"
#include "interface/action.h"
#include "interface/ui_state.h"
#include "interface/dialogs.h"

namespace tavrin::ui {

// The bodies, each given the width it lays itself out at.
struct WindowBodies {
  std::function<void(float width, UiState&, ActionList&)> pdf_drop;
  std::function<void(float width, UiState&, const LibraryEntry&, ActionList&)> share;
  std::function<void(float width, UiState&, ActionList&)> search;
  std::function<void(float width, UiState&, ActionList&)> library;
  std::function<FileBrowserResult(float width, const FileBrowserTexts&, UiState&)> file_browser;
  std::function<void(float width, UiState&, ActionList&)> update_centre;
  std::function<void(float width, const PageLoadError&, ActionList&)> page_damage;
  // Lists a directory anew after the browser moved (its listing is the browser's).
  std::function<void(UiState&, const std::filesystem::path&)> list_directory;
};

// A window at the top centre of the free screen (60 below the top), or a warning at its centre;
// returns the window's rectangle once the toolkit has measured it. The body runs between.
// `in_front` brings it in front of the other windows whenever it opens.
std::optional<UiRect> dialog_window(const FrameGeometry& frame, SidebarSide side, const std::string& title, bool warning,
                                    const std::function<void()>& body, bool in_front = false);

// The windows, the toast and the warnings, in order; they centre over the screen the tool bar on
// `side` leaves free.
void draw_windows(UiState& ui, SidebarSide side, ActionList& actions, const FrameInputs& in, const WindowBodies& bodies);

// The toast's area in the tooltip layer; clears the toast once it is 4 seconds old.
void draw_toast(UiState& ui, ToastClock::time_point now);

// The work under way (an import or export running for a moment): its line and "Abbrechen",
// above the toast; the button pushes CancelWork.
void draw_work_progress(const UiState& ui, ActionList& actions);

}  // namespace tavrin::ui
