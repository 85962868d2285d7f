// Background work and quitting.
//
// Exports, handwriting recognition, the release check and update, the Nextcloud account, its
// sync and shares need workers the program does not have yet: those actions do nothing. The
// quit dialog's retry, emergency export and forced quit work.
#include "app/actions/handlers.h"
#include "app/quit.h"

namespace tavrin::actions {

void run(AppState&, action::ExportPdf&, ActionFrame&) {}
void run(AppState&, action::ExportPageImage&, ActionFrame&) {}
void run(AppState&, action::DownloadOcrModel&, ActionFrame&) {}
void run(AppState&, action::RemoveOcrModel&, ActionFrame&) {}
void run(AppState&, action::IndexHandwriting&, ActionFrame&) {}
void run(AppState&, action::ConvertHandwriting&, ActionFrame&) {}
void run(AppState&, action::CheckForUpdates&, ActionFrame&) {}
void run(AppState&, action::InstallUpdate&, ActionFrame&) {}
void run(AppState&, action::ApplyUpdate&, ActionFrame&) {}
void run(AppState&, action::OpenUrl&, ActionFrame&) {}
void run(AppState&, action::SaveUpdateServerSettings&, ActionFrame&) {}
void run(AppState&, action::NextcloudConnect&, ActionFrame&) {}
void run(AppState&, action::CancelNextcloudLogin&, ActionFrame&) {}
void run(AppState&, action::SyncNow&, ActionFrame&) {}
void run(AppState&, action::NextcloudDisconnect&, ActionFrame&) {}
void run(AppState&, action::SearchSharees&, ActionFrame&) {}
void run(AppState&, action::CreateShare&, ActionFrame&) {}
void run(AppState&, action::DeleteShare&, ActionFrame&) {}

void run(AppState& state, action::RetryQuit&, ActionFrame& frame) { retry_quit(state, frame.loop); }
void run(AppState& state, action::EmergencyExport&, ActionFrame& frame) { emergency_export_quit(state, frame.loop); }
void run(AppState&, action::ForceQuit&, ActionFrame& frame) { force_quit(frame.loop); }

}  // namespace tavrin::actions
