// The update centre window's body: the running version and install kind, the release source,
// the check button, the section of the updater's current state (release, progress, the
// downloaded file with its install button, or the error) and the server settings. A build
// without a signing key says so and offers neither artefacts nor an install button.
#pragma once

#include <string_view>

#include "interface/action.h"
#include "interface/ui_state.h"
#include "update/updater.h"

namespace tavrin::ui {

// What the centre of a build without a signing key says under the release source: the
// download's own refusal, so both tell the same.
inline constexpr std::string_view kNoUpdateKeyText =
    "In dieser Version ist kein Signaturschlüssel für Updates hinterlegt. Bitte das Update manuell installieren.";

// The label of the install button in the Ready state, by install kind.
std::string_view install_button_label(InstallKind::Kind kind);

void update_centre(float width, UiState& ui, const Updater& updater, ActionList& actions);

}  // namespace tavrin::ui
