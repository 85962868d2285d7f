// Leaving the open notebook and putting another in its place: the sequence that opening,
// creating, deleting and moving the storage location share.
//
// Leaving saves everything first and refuses when that fails, so no change is lost. Installing
// points the autosave at the new directory only after the old notebook's work is written or
// kept as recovery copies, takes the new notebook's lock (without it the notebook is shown
// read-only and nothing is saved), and replaces the document, the manifest and the directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace tavrin {

// The directory of the notebook `name` in the storage root, when the name is one plain
// directory entry (not empty, no "/" or NUL, not "." or ".." nor hidden); none otherwise: a
// name from a settings file, library.json or a synchronised manifest never reaches outside.
std::optional<std::filesystem::path> notebook_dir_of(const AppState& state, std::string_view name);

// The library list and library.json read again now (a background scan still running is out of
// date from here on), and the tabs cleaned against them.
void refresh_library_now(AppState& state);

// The active edit finished and every pending save written. On failure: the line on standard
// error, the toast, false; the open notebook stays.
bool switch_notebook_after_save(AppState& state);

// What the caller of install_notebook wants besides the common steps.
struct InstallSteps {
  bool report_lock_failure = false;  // a toast and line when the lock is held elsewhere
  bool touch_and_reset_view = false;  // queue the first page and manifest, view back to zoom 1
  bool open_tab = false;
  bool refresh_library = false;
  bool save_tabs = false;
  bool close_library = false;
  bool presence = false;  // the share or other-device notice after the toast
  std::optional<std::string> toast;  // "{title}" is filled with the new title
  bool toast_only_when_locked = false;
  bool toast_is_final = false;  // the toast has no "{title}" to fill
  // The open notebook itself arrives from a copy in another place (a moved storage location):
  // its pending saves follow it there instead of being written to the old place.
  bool same_notebook_moved = false;
};

// The steps of each caller, in one place.
InstallSteps open_notebook_steps();
InstallSteps create_notebook_steps();
InstallSteps next_notebook_steps();          // after the open notebook went to the trash
InstallSteps new_default_notebook_steps();   // the same, with no other notebook left
// After the storage location moved; `toast` is shown as it is.
InstallSteps storage_location_steps(std::string toast, bool same_notebook);

// Puts the notebook in `dir` in place of the open one. False, with the open notebook kept,
// when the old notebook's unsaved pages could be neither saved nor copied aside.
bool install_notebook(AppState& state, const std::filesystem::path& dir, Document doc, NotebookManifest manifest,
                      const InstallSteps& steps);

}  // namespace tavrin
