// Settings and the storage location.
//
// The settings the interface changes are stored by the settings actions, which the program does
// not have yet: these actions do nothing.
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState&, action::SetSidebarSide&, ActionFrame&) {}
void run(AppState&, action::SetMathAssist&, ActionFrame&) {}
void run(AppState&, action::SetTouchDraw&, ActionFrame&) {}
void run(AppState&, action::SetLanguage&, ActionFrame&) {}
void run(AppState&, action::SetPaperColour&, ActionFrame&) {}
void run(AppState&, action::SaveStylusButtons&, ActionFrame&) {}
void run(AppState&, action::SetPressureCurve&, ActionFrame&) {}
void run(AppState&, action::SetPatternColour&, ActionFrame&) {}
void run(AppState&, action::ChangeStorageLocation&, ActionFrame&) {}

}  // namespace tavrin::actions
