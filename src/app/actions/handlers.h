// The dispatcher's handlers, one overload per action, each defined in the file of its area.
// apply_action picks the overload by the action's type, so an action without a handler does not
// compile.
#pragma once

#include "app/actions.h"

namespace tavrin::actions {

// What one action may reach besides the application state.
struct ActionFrame {
  // Owned by the caller of apply_action. apply_actions passes the same list to each action, so
  // what one handler leaves in it is what the next one finds.
  ThumbnailRequests& thumbnails;
  // Asking it to exit does not stop the actions still waiting in the list: apply_actions has no
  // check for it and runs them all.
  platform::ActiveEventLoop& loop;
};

// Tools and their style (actions/tools.cpp).
void run(AppState& state, action::SelectTool& a, ActionFrame& frame);
// The action comes as a mutable reference to apply_action's own copy, so a handler may move texts
// and lists out of it. The copy dies when apply_action returns: work that goes on longer, such as
// a worker's, must own its data and keep no reference to the action.
void run(AppState& state, action::ToggleReadOnly& a, ActionFrame& frame);
void run(AppState& state, action::SetColor& a, ActionFrame& frame);
void run(AppState& state, action::SetWidth& a, ActionFrame& frame);
void run(AppState& state, action::SetLineStyle& a, ActionFrame& frame);
void run(AppState& state, action::SetFillStyle& a, ActionFrame& frame);

// Pages of the open notebook and their history (actions/pages.cpp).
void run(AppState& state, action::Undo& a, ActionFrame& frame);
void run(AppState& state, action::Redo& a, ActionFrame& frame);
void run(AppState& state, action::PreviousPage& a, ActionFrame& frame);
void run(AppState& state, action::NextPage& a, ActionFrame& frame);
void run(AppState& state, action::NewPage& a, ActionFrame& frame);
// Actions later in the same list run on the document as this leaves it, so an index or page
// reference taken before a deletion must not be used after it.
void run(AppState& state, action::DeletePage& a, ActionFrame& frame);
void run(AppState& state, action::RestoreDeletedPage& a, ActionFrame& frame);
// Document::current counts from 0 while the page numbers shown to the user count from 1: index 4
// is page 5.
void run(AppState& state, action::GoToPage& a, ActionFrame& frame);
void run(AppState& state, action::ToggleBookmark& a, ActionFrame& frame);
void run(AppState& state, action::MovePage& a, ActionFrame& frame);
void run(AppState& state, action::DuplicatePage& a, ActionFrame& frame);
void run(AppState& state, action::LoadAllPages& a, ActionFrame& frame);
// A changed page needs both sync_page for the drawn copy and queue_page for the stored one;
// neither does the other's work.
void run(AppState& state, action::SetPageBackground& a, ActionFrame& frame);
// A page whose loading failed stays in the document, read-only, with the failure recorded there.
void run(AppState& state, action::UnlockDamagedPage& a, ActionFrame& frame);
void run(AppState& state, action::SetPageTitle& a, ActionFrame& frame);
void run(AppState& state, action::SetLayout& a, ActionFrame& frame);
void run(AppState& state, action::InsertPdfPages& a, ActionFrame& frame);
// The pages of the PDF file after the current page; a failure shows the error toast.
void insert_pdf_file(AppState& state, const std::string& path);

// Zoom, scroll and thumbnails (actions/view.cpp).
void run(AppState& state, action::ZoomIn& a, ActionFrame& frame);
// Zooming out through zoom_about_centre takes a factor below 1. The lower bound of 0.25 holds: at
// zoom 0.3 a factor of 0.5 would give 0.15 and ends at 0.25.
void run(AppState& state, action::ZoomOut& a, ActionFrame& frame);
// reset_zoom rewrites the camera but asks for no redraw, so a handler that uses it has to do so
// itself.
void run(AppState& state, action::ZoomReset& a, ActionFrame& frame);
void run(AppState& state, action::ScrollTo& a, ActionFrame& frame);
// Each request replaces the frame's list instead of adding to it: with two in one action list,
// only the pages of the later one remain.
void run(AppState& state, action::RequestPdfThumbnails& a, ActionFrame& frame);

// Notebooks, folders, tabs and the library (actions/notebooks.cpp).
void run(AppState& state, action::OpenNotebook& a, ActionFrame& frame);
void run(AppState& state, action::CloseTab& a, ActionFrame& frame);
void run(AppState& state, action::CreateNotebook& a, ActionFrame& frame);
void run(AppState& state, action::CreateFolder& a, ActionFrame& frame);
void run(AppState& state, action::RenameFolder& a, ActionFrame& frame);
void run(AppState& state, action::DeleteFolder& a, ActionFrame& frame);
void run(AppState& state, action::MoveNotebookToFolder& a, ActionFrame& frame);
void run(AppState& state, action::MoveFolder& a, ActionFrame& frame);
void run(AppState& state, action::RenameNotebook& a, ActionFrame& frame);
void run(AppState& state, action::DeleteNotebook& a, ActionFrame& frame);
void run(AppState& state, action::RestoreNotebook& a, ActionFrame& frame);
void run(AppState& state, action::RestoreManifestBackup& a, ActionFrame& frame);
void run(AppState& state, action::ShowNotebookPath& a, ActionFrame& frame);
void run(AppState& state, action::RefreshLibrary& a, ActionFrame& frame);
void run(AppState& state, action::ImportFile& a, ActionFrame& frame);

// Settings and the storage location (actions/settings.cpp).
void run(AppState& state, action::SetSidebarSide& a, ActionFrame& frame);
void run(AppState& state, action::SetMathAssist& a, ActionFrame& frame);
void run(AppState& state, action::SetTouchDraw& a, ActionFrame& frame);
// A toast holds finished text, so one already on the screen is not translated again. The
// calculation step asks for the language at every idle step and follows a change by itself.
void run(AppState& state, action::SetLanguage& a, ActionFrame& frame);
void run(AppState& state, action::SetPaperColour& a, ActionFrame& frame);
void run(AppState& state, action::SaveStylusButtons& a, ActionFrame& frame);
void run(AppState& state, action::SetPressureCurve& a, ActionFrame& frame);
void run(AppState& state, action::SetPatternColour& a, ActionFrame& frame);
// While workers.storage_move is set, autosave_step returns before it polls, so the worker's
// answers wait as well as the due saves. storage_move_step runs ahead of it in the idle step, so
// saves can resume in the same round in which a move ends.
void run(AppState& state, action::ChangeStorageLocation& a, ActionFrame& frame);

// Background work and quitting (actions/workers.cpp).
void run(AppState& state, action::ExportPdf& a, ActionFrame& frame);
// Outcomes sent over workers.exports are shown by export_results_step in the idle step. When two
// are waiting there, the second toast replaces the first at once.
void run(AppState& state, action::ExportPageImage& a, ActionFrame& frame);
void run(AppState& state, action::DownloadOcrModel& a, ActionFrame& frame);
void run(AppState& state, action::RemoveOcrModel& a, ActionFrame& frame);
// Reading does not depend on this action alone: autosave_step queues the current page by itself
// when a save leaves the notebook saved.
void run(AppState& state, action::IndexHandwriting& a, ActionFrame& frame);
void run(AppState& state, action::ConvertHandwriting& a, ActionFrame& frame);
void run(AppState& state, action::CheckForUpdates& a, ActionFrame& frame);
void run(AppState& state, action::InstallUpdate& a, ActionFrame& frame);
void run(AppState& state, action::ApplyUpdate& a, ActionFrame& frame);
void run(AppState& state, action::OpenUrl& a, ActionFrame& frame);
void run(AppState& state, action::SaveUpdateServerSettings& a, ActionFrame& frame);
void run(AppState& state, action::NextcloudConnect& a, ActionFrame& frame);
void run(AppState& state, action::CancelNextcloudLogin& a, ActionFrame& frame);
// Rounds also start without this action, as autosave_step asks for one 2 s after a save completes.
// The status in workers.sync.shared is read under its mutex, and a handler that looks at it has to
// take the same lock.
void run(AppState& state, action::SyncNow& a, ActionFrame& frame);
void run(AppState& state, action::NextcloudDisconnect& a, ActionFrame& frame);
void run(AppState& state, action::SearchSharees& a, ActionFrame& frame);
void run(AppState& state, action::CreateShare& a, ActionFrame& frame);
void run(AppState& state, action::DeleteShare& a, ActionFrame& frame);
void run(AppState& state, action::RetryQuit& a, ActionFrame& frame);
void run(AppState& state, action::EmergencyExport& a, ActionFrame& frame);
void run(AppState& state, action::ForceQuit& a, ActionFrame& frame);
void run(AppState& state, action::CancelWork& a, ActionFrame& frame);
void run(AppState& state, action::EndAfterEmergencyExport& a, ActionFrame& frame);

// Selection, clipboard, stamps and search (actions/selection.cpp).
void run(AppState& state, action::Search& a, ActionFrame& frame);
void run(AppState& state, action::OpenSearchResult& a, ActionFrame& frame);
// clear_selection is not enough to delete: it empties the ids, the drag and the pending part, and
// leaves the strokes on the page.
void run(AppState& state, action::DeleteSelection& a, ActionFrame& frame);
void run(AppState& state, action::CopySelection& a, ActionFrame& frame);
void run(AppState& state, action::Paste& a, ActionFrame& frame);
void run(AppState& state, action::PasteAt& a, ActionFrame& frame);
void run(AppState& state, action::RotateSelection& a, ActionFrame& frame);
void run(AppState& state, action::RefreshSelection& a, ActionFrame& frame);
void run(AppState& state, action::SaveStamp& a, ActionFrame& frame);
void run(AppState& state, action::InsertStamp& a, ActionFrame& frame);
void run(AppState& state, action::DeleteStamp& a, ActionFrame& frame);

// Pictures (actions/pictures.cpp).
void run(AppState& state, action::InsertImageFile& a, ActionFrame& frame);

// Page comments (actions/comments.cpp).
void run(AppState& state, action::AddComment& a, ActionFrame& frame);
void run(AppState& state, action::EditComment& a, ActionFrame& frame);
// Carries the wanted state, not a toggle, so it does not matter what the comment's mark was
// before.
void run(AppState& state, action::SetCommentDone& a, ActionFrame& frame);
// Final, unlike deleting a page, which has RestoreDeletedPage: comments have no undo history to
// bring one back from.
void run(AppState& state, action::DeleteComment& a, ActionFrame& frame);

}  // namespace tavrin::actions
