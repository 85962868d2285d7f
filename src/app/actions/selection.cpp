// Selection, clipboard, stamps and search.
//
// The program has no selection, clipboard, stamps or search yet: these actions do nothing.
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState&, action::Search&, ActionFrame&) {}
void run(AppState&, action::OpenSearchResult&, ActionFrame&) {}
void run(AppState&, action::DeleteSelection&, ActionFrame&) {}
void run(AppState&, action::CopySelection&, ActionFrame&) {}
void run(AppState&, action::Paste&, ActionFrame&) {}
void run(AppState&, action::PasteAt&, ActionFrame&) {}
void run(AppState&, action::RotateSelection&, ActionFrame&) {}
void run(AppState&, action::RefreshSelection&, ActionFrame&) {}
void run(AppState&, action::SaveStamp&, ActionFrame&) {}
void run(AppState&, action::InsertStamp&, ActionFrame&) {}
void run(AppState&, action::DeleteStamp&, ActionFrame&) {}

}  // namespace tavrin::actions
