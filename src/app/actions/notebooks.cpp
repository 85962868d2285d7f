// Notebooks, folders, tabs and the library.
//
// Opening, creating and closing notebooks, the library's folders, the trash and the import need
// the notebook storage and the library, which the program does not have yet: these actions do
// nothing.
#include "app/actions/handlers.h"

namespace tavrin::actions {

void run(AppState&, action::OpenNotebook&, ActionFrame&) {}
void run(AppState&, action::CloseTab&, ActionFrame&) {}
void run(AppState&, action::CreateNotebook&, ActionFrame&) {}
void run(AppState&, action::CreateFolder&, ActionFrame&) {}
void run(AppState&, action::RenameFolder&, ActionFrame&) {}
void run(AppState&, action::DeleteFolder&, ActionFrame&) {}
void run(AppState&, action::MoveNotebookToFolder&, ActionFrame&) {}
void run(AppState&, action::MoveFolder&, ActionFrame&) {}
void run(AppState&, action::RenameNotebook&, ActionFrame&) {}
void run(AppState&, action::DeleteNotebook&, ActionFrame&) {}
void run(AppState&, action::RestoreNotebook&, ActionFrame&) {}
void run(AppState&, action::RestoreManifestBackup&, ActionFrame&) {}
void run(AppState&, action::ShowNotebookPath&, ActionFrame&) {}
void run(AppState&, action::RefreshLibrary&, ActionFrame&) {}
void run(AppState&, action::ImportFile&, ActionFrame&) {}

}  // namespace tavrin::actions
