// Page comments.
//
// The program has no page comments yet: these actions do nothing.
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState&, action::AddComment&, ActionFrame&) {}
void run(AppState&, action::EditComment&, ActionFrame&) {}
void run(AppState&, action::SetCommentDone&, ActionFrame&) {}
void run(AppState&, action::DeleteComment&, ActionFrame&) {}

}  // namespace tavrin::actions
