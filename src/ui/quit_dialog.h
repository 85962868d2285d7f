// The body of the unsaved-changes warning, shown while the orderly stop at quitting has failed:
// a heading, what could not be saved (the failure texts as the autosave produced them, in a
// dark frame), the question, and the four choices: cancel (closes the window, the program goes
// on), retry, emergency export and quit anyway (the last three become actions; their outcome
// decides whether the window stays).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>

#include "autosave/messages.h"
#include "interface/action.h"
#include "ui/widgets.h"

namespace tavrin::ui {

// The four buttons in their order: "Abbrechen", "Wiederholen", "Notfall-Export",
// "Trotzdem beenden". What the toolkit reported for each in this frame.
using QuitButtons = std::array<Response, 4>;

// The heading row: "⚠" and "Fehler beim Beenden".
void quit_dialog_header();

// The framed list of the failure texts, wrapped at the width `width`.
void quit_error_list(float width, const AutosaveError& error);

// The button row, continued on the next line where the width runs out. "Abbrechen" sets
// `close_request`; the others push RetryQuit, EmergencyExport and ForceQuit.
QuitButtons quit_unsaved_buttons(float width, bool& close_request, ActionList& actions);

// The whole body at content width `width`, inside the window the caller opened.
QuitButtons quit_unsaved_dialog(float width, const AutosaveError& error, bool& close_request, ActionList& actions);

// After the emergency export, before the program ends: a heading, how many recovery copies were
// written and the folder that holds them, and the button "Beenden", which pushes
// EndAfterEmergencyExport.
Response emergency_export_done_dialog(float width, const std::filesystem::path& dir, size_t files,
                                      ActionList& actions);

}  // namespace tavrin::ui
