// The body of the page damage warning, shown while the current page's file failed to load:
// which page and why, and then either why the page stays read-only (the file could not be put
// aside, so editing here would overwrite it) or where the damaged file was put aside, with the
// one button that lifts the write protection and goes on with the empty page.
#pragma once

#include <optional>

#include "interface/action.h"
#include "model/document.h"
#include "ui/widgets.h"

namespace tavrin::ui {

// The heading row: "⚠" and "Seite {id} konnte nicht fehlerfrei geladen werden!".
void damage_dialog_header(const PageLoadError& damage);

// The whole body at content width `width`, inside the window the caller opened. With a
// quarantine path it shows the path and the unlock button, whose click pushes
// UnlockDamagedPage with the page's id; it returns what the toolkit reported for that button.
// Without a path there is no button (none returned).
std::optional<Response> page_load_error_dialog(float width, const PageLoadError& damage, ActionList& actions);

}  // namespace tavrin::ui
