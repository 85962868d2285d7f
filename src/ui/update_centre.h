// The update centre window's body: the running version and install kind, the release source,
// the check button, the section of the updater's current state (release, progress, the
// downloaded file with its install button, or the error) and the server settings.
#pragma once

#include "interface/action.h"
#include "interface/ui_state.h"
#include "update/updater.h"

namespace tavrin::ui {

// The label of the install button in the Ready state, by install kind.
std::string_view install_button_label(InstallKind::Kind kind);

void update_centre(float width, UiState& ui, const Updater& updater, ActionList& actions);

}  // namespace tavrin::ui
