// Names of the interface's actions, in the variant's order.
#include "interface/action.h"

#include <array>
#include <type_traits>

namespace tavrin {
namespace {

// ui_action_name looks names up by the variant's index, so each string has to stand at its
// alternative's place: RequestPdfThumbnails, index 20, is the 21st. One string too many does not
// compile; one too few does, and leaves a null pointer at the end.
constexpr std::array<const char*, kUiActionCount> kNames = {
    "SelectTool", "ToggleReadOnly", "SetColor", "SetWidth", "SetLineStyle", "SetFillStyle", "Undo",
    "Redo", "PreviousPage", "NextPage", "NewPage", "DeletePage", "RestoreDeletedPage", "GoToPage",
    "ToggleBookmark", "MovePage", "DuplicatePage", "Search", "OpenSearchResult", "LoadAllPages",
    "RequestPdfThumbnails", "SetPageBackground", "ExportPdf", "ZoomIn", "ZoomOut", "ZoomReset",
    "DeleteSelection", "CopySelection", "Paste", "PasteAt", "RotateSelection", "RefreshSelection",
    "SaveStamp", "InsertStamp", "DeleteStamp", "DownloadOcrModel", "RemoveOcrModel",
    "IndexHandwriting", "ConvertHandwriting", "OpenNotebook", "CloseTab", "CreateNotebook",
    "CreateFolder", "RenameFolder", "DeleteFolder", "MoveNotebookToFolder", "MoveFolder",
    "RenameNotebook", "DeleteNotebook", "RestoreNotebook", "RestoreManifestBackup",
    "ShowNotebookPath", "RefreshLibrary", "CheckForUpdates", "InstallUpdate", "ApplyUpdate",
    "OpenUrl", "SaveUpdateServerSettings", "UnlockDamagedPage", "SetSidebarSide", "SetMathAssist",
    "SetTouchDraw", "SetLanguage", "SetPaperColour", "SaveStylusButtons", "SetPressureCurve",
    "SetLayout", "ScrollTo", "SetPatternColour", "InsertImageFile", "ImportFile", "InsertPdfPages",
    "ChangeStorageLocation", "NextcloudConnect", "CancelNextcloudLogin", "SyncNow",
    "NextcloudDisconnect", "SearchSharees", "CreateShare", "DeleteShare", "AddComment",
    "EditComment", "SetCommentDone", "DeleteComment", "ExportPageImage", "SetPageTitle",
    "RetryQuit", "EmergencyExport", "ForceQuit", "CancelWork",
    "EndAfterEmergencyExport",
};

// The order is part of the interface; spot checks keep a shifted list from compiling.
static_assert(std::is_same_v<std::variant_alternative_t<0, UiAction>, action::SelectTool>);
// These look at the variant, not at the strings above. An alternative inserted at any index up to
// 89 pushes CancelWork off its place and stops the build; two neighbours swapped between checked
// indices do not.
static_assert(std::is_same_v<std::variant_alternative_t<9, UiAction>, action::NextPage>);
static_assert(std::is_same_v<std::variant_alternative_t<20, UiAction>, action::RequestPdfThumbnails>);
// Checking this index and the next catches a swap of two actions with the same payload, one
// notebook name.
static_assert(std::is_same_v<std::variant_alternative_t<39, UiAction>, action::OpenNotebook>);
static_assert(std::is_same_v<std::variant_alternative_t<40, UiAction>, action::CloseTab>);
static_assert(std::is_same_v<std::variant_alternative_t<54, UiAction>, action::InstallUpdate>);
static_assert(std::is_same_v<std::variant_alternative_t<66, UiAction>, action::SetLayout>);
static_assert(std::is_same_v<std::variant_alternative_t<88, UiAction>, action::ForceQuit>);
static_assert(std::is_same_v<std::variant_alternative_t<89, UiAction>, action::CancelWork>);

}  // namespace

// The action must hold an alternative: a variant left valueless by an exception has an index
// outside the array. The result points to a string literal, so it stays valid and is not freed.
const char* ui_action_name(const UiAction& action) { return kNames[action.index()]; }

// Moving hands over the list without copying actions or changing their order; a second call with
// nothing queued in between returns an empty list.
ActionList take_pending_actions(ActionList& pending) {
  ActionList list = std::move(pending);
  pending.clear();  // a moved-from vector is only valid, not necessarily empty
  return list;
}

}  // namespace tavrin
