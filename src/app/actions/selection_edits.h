// The edits of the selection, the in-program clipboard and the stamps, as the actions and the
// keyboard shortcuts both carry them out. Each page edit records one undo entry, brings the
// renderer along and queues the current page for the autosave; each one that changes nothing
// shows nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace tavrin::actions {

// Removes the selected objects from the current page; toast "{count} Objekt(e) gelöscht".
void delete_selection(AppState& state);
// Keeps copies of the selected objects for pasting; toast "{count} Objekt(e) kopiert".
void copy_selection(AppState& state);
// Puts the copied objects on the current page, centred on `at` (page units) or shifted from
// where they were copied without it; the pasted objects become the selection.
void paste_copied(AppState& state, std::optional<Vec2> at);
// Gives the selection the colour; when something changed, toast `message` (German, translated
// here). True when something changed.
bool recolour_selection(AppState& state, const Rgba& colour, std::string_view message);
// A quarter turn of the selection; toast "Auswahl um 90° gedreht".
void rotate_selection(AppState& state);
// Toggles the selection's aspect lock.
void refresh_selection(AppState& state);

// Saves the selection as a stamp (stamps.json in the storage root); `name` none or blank gives
// the default name.
void save_stamp(AppState& state, std::optional<std::string> name);
// Places a copy of the stamp with this id at the centre of the view; it becomes the selection
// and the select tool is switched on.
void insert_stamp(AppState& state, std::string_view id);
void delete_stamp(AppState& state, std::string_view id);

}  // namespace tavrin::actions
