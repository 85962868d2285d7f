// Pictures.
//
// The program cannot insert pictures yet: the action does nothing.
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState&, action::InsertImageFile&, ActionFrame&) {}

}  // namespace tavrin::actions
