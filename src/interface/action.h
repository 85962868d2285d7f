// One request of the interface to change the application state.
//
// Widgets never change documents, notebooks, settings or workers themselves: they push a
// `UiAction` onto the frame's action list and `apply_action` runs the list after the interface
// pass. Every payload is carried by value and names its target (page index, page id, notebook
// directory name, folder path, stamp id), so an action stays safe to run after the state it was
// pushed in has changed; its handler checks the target first.
//
// The alternatives' order is the variant index and is fixed: append nothing in the middle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/manifest_records.h"
#include "editing/tool.h"
#include "model/page_records.h"
#include "settings/ui_settings.h"
#include "model/updater_records.h"

namespace tavrin {
namespace action {

// Notebooks are named by their directory name in the storage root (their manifest `id`);
// page indices count from 0; positions are in page units.

struct SelectTool { Tool tool = Tool::Pen; };                     //  0
struct ToggleReadOnly { bool on = false; };                       //  1 the new state
struct SetColor { Rgba colour{}; };                               //  2 RGBA 0..1
struct SetWidth { float width_mm = 0.0f; };                       //  3
struct SetLineStyle { LineStyle style = LineStyle::Solid; };      //  4
struct SetFillStyle { FillStyle style = FillStyle::None; };       //  5
struct Undo {};                                                   //  6
struct Redo {};                                                   //  7
struct PreviousPage {};                                           //  8
struct NextPage {};                                               //  9
struct NewPage {};                                                // 10
struct DeletePage {};                                             // 11
struct RestoreDeletedPage {};                                     // 12
struct GoToPage { uint64_t index = 0; };                          // 13
struct ToggleBookmark { uint64_t page_id = 0; };                  // 14
struct MovePage { int64_t delta = 0; };                           // 15
struct DuplicatePage {};                                          // 16
struct Search {};                                                 // 17 the query is UiState's
struct OpenSearchResult { std::string notebook; uint64_t page = 0; };  // 18
struct LoadAllPages {};                                           // 19
struct RequestPdfThumbnails { std::vector<PdfBackground> requests; };  // 20
struct SetPageBackground { Background background = Background::Blank; };  // 21
struct ExportPdf {};                                              // 22
struct ZoomIn {};                                                 // 23
struct ZoomOut {};                                                // 24
struct ZoomReset {};                                              // 25
struct DeleteSelection {};                                        // 26
struct CopySelection {};                                          // 27
struct Paste {};                                                  // 28
struct PasteAt { Vec2 position; };                                // 29
struct RotateSelection {};                                        // 30
struct RefreshSelection {};                                       // 31
struct SaveStamp { std::optional<std::string> name; };            // 32
struct InsertStamp { std::string id; };                           // 33
struct DeleteStamp { std::string id; };                           // 34
struct DownloadOcrModel {};                                       // 35
struct RemoveOcrModel {};                                         // 36
struct IndexHandwriting {};                                       // 37
struct ConvertHandwriting {};                                     // 38
struct OpenNotebook { std::string notebook; };                    // 39
struct CloseTab { std::string notebook; };                        // 40
struct CreateNotebook {                                           // 41
  std::string title;
  std::string folder;  // "" = top level
  Layout layout = Layout::Paged;
};
struct CreateFolder { std::string parent; std::string name; };    // 42 parent "" = top level
struct RenameFolder { std::string folder; std::string name; };    // 43
struct DeleteFolder { std::string folder; };                      // 44
struct MoveNotebookToFolder { std::string notebook; std::string folder; };  // 45 "" = top level
struct MoveFolder { std::string folder; std::string parent; };    // 46 "" = top level
struct RenameNotebook { std::string notebook; std::string title; };  // 47
struct DeleteNotebook { std::string notebook; };                  // 48
struct RestoreNotebook {};                                        // 49
struct RestoreManifestBackup { std::string notebook; };           // 50
struct ShowNotebookPath { std::string notebook; };                // 51
struct RefreshLibrary {};                                         // 52
struct CheckForUpdates {};                                        // 53
struct InstallUpdate { GiteaAsset asset; };                       // 54
struct ApplyUpdate { std::string file; };                         // 55 the downloaded package
struct OpenUrl { std::string target; };                           // 56 an address or a local path
struct SaveUpdateServerSettings {                                 // 57
  std::string server;
  std::optional<std::string> token;
};
struct UnlockDamagedPage { uint64_t page_id = 0; };               // 58
struct SetSidebarSide { SidebarSide side = SidebarSide::Left; };  // 59
struct SetMathAssist { bool on = false; };                        // 60
struct SetTouchDraw { bool on = false; };                         // 61
inline constexpr uint8_t kLanguageGerman = 0;
inline constexpr uint8_t kLanguageEnglish = 1;
inline constexpr uint8_t kLanguageSystem = 2;
struct SetLanguage { uint8_t choice = kLanguageSystem; };         // 62
struct SetPaperColour {                                           // 63
  bool adapt_ink = false;
  PaperTheme paper = PaperTheme::White;
};
struct SaveStylusButtons {};                                      // 64 stores UiState's list
struct SetPressureCurve { PressureCurve curve; };                 // 65
struct SetLayout { Layout layout = Layout::Paged; };              // 66
struct ScrollTo { float y = 0.0f; };                              // 67 page units, to the view's middle
struct SetPatternColour { PatternColor colour = PatternColor::Light; };  // 68
struct InsertImageFile { std::string path; };                     // 69
struct ImportFile { std::string path; };                          // 70
struct InsertPdfPages { std::string path; };                      // 71
struct ChangeStorageLocation { std::optional<std::string> folder; };  // 72 none = default location
struct NextcloudConnect {                                         // 73
  std::string server;
  std::optional<std::string> pinned_cert;  // SHA-256 fingerprint the user accepted
};
struct CancelNextcloudLogin {};                                   // 74
struct SyncNow {};                                                // 75
struct NextcloudDisconnect {};                                    // 76
struct SearchSharees { std::string query; };                      // 77
struct CreateShare {                                              // 78
  std::string notebook;
  std::string share_with;  // the sharee's id
  bool is_group = false;
};
struct DeleteShare { std::string share_id; };                     // 79
struct AddComment { std::string text; uint64_t page_id = 0; Vec2 position; };  // 80
struct EditComment { std::string text; uint64_t page_id = 0; uint64_t comment_id = 0; };  // 81
struct SetCommentDone { uint64_t page_id = 0; uint64_t comment_id = 0; bool done = false; };  // 82
struct DeleteComment { uint64_t page_id = 0; uint64_t comment_id = 0; };  // 83
inline constexpr uint8_t kPageImagePng = 0;             // with paper and pattern
inline constexpr uint8_t kPageImageTransparentPng = 1;  // transparent background
inline constexpr uint8_t kPageImageSvg = 2;
struct ExportPageImage { uint8_t format = kPageImagePng; };       // 84
struct SetPageTitle { std::string title; uint64_t page_id = 0; };  // 85
struct RetryQuit {};                                              // 86
struct EmergencyExport {};                                        // 87
struct ForceQuit {};                                              // 88
struct CancelWork {};                                             // 89
struct EndAfterEmergencyExport {};                                // 90

}  // namespace action

using UiAction = std::variant<
    action::SelectTool, action::ToggleReadOnly, action::SetColor, action::SetWidth,
    action::SetLineStyle, action::SetFillStyle, action::Undo, action::Redo, action::PreviousPage,
    action::NextPage, action::NewPage, action::DeletePage, action::RestoreDeletedPage,
    action::GoToPage, action::ToggleBookmark, action::MovePage, action::DuplicatePage,
    action::Search, action::OpenSearchResult, action::LoadAllPages, action::RequestPdfThumbnails,
    action::SetPageBackground, action::ExportPdf, action::ZoomIn, action::ZoomOut,
    action::ZoomReset, action::DeleteSelection, action::CopySelection, action::Paste,
    action::PasteAt, action::RotateSelection, action::RefreshSelection, action::SaveStamp,
    action::InsertStamp, action::DeleteStamp, action::DownloadOcrModel, action::RemoveOcrModel,
    action::IndexHandwriting, action::ConvertHandwriting, action::OpenNotebook, action::CloseTab,
    action::CreateNotebook, action::CreateFolder, action::RenameFolder, action::DeleteFolder,
    action::MoveNotebookToFolder, action::MoveFolder, action::RenameNotebook,
    action::DeleteNotebook, action::RestoreNotebook, action::RestoreManifestBackup,
    action::ShowNotebookPath, action::RefreshLibrary, action::CheckForUpdates,
    action::InstallUpdate, action::ApplyUpdate, action::OpenUrl, action::SaveUpdateServerSettings,
    action::UnlockDamagedPage, action::SetSidebarSide, action::SetMathAssist, action::SetTouchDraw,
    action::SetLanguage, action::SetPaperColour, action::SaveStylusButtons,
    action::SetPressureCurve, action::SetLayout, action::ScrollTo, action::SetPatternColour,
    action::InsertImageFile, action::ImportFile, action::InsertPdfPages,
    action::ChangeStorageLocation, action::NextcloudConnect, action::CancelNextcloudLogin,
    action::SyncNow, action::NextcloudDisconnect, action::SearchSharees, action::CreateShare,
    action::DeleteShare, action::AddComment, action::EditComment, action::SetCommentDone,
    action::DeleteComment, action::ExportPageImage, action::SetPageTitle, action::RetryQuit,
    action::EmergencyExport, action::ForceQuit, action::CancelWork,
    action::EndAfterEmergencyExport>;

inline constexpr std::size_t kUiActionCount = std::variant_size_v<UiAction>;
static_assert(kUiActionCount == 91);

// The variant's name as written above ("NextPage"), for diagnostics and tests.
const char* ui_action_name(const UiAction& action);

// A frame's list of actions, run front to back. An action is never removed or reordered once
// pushed.
using ActionList = std::vector<UiAction>;

// Appends the action at the end of the list.
inline void push_action(ActionList& list, UiAction action) { list.push_back(std::move(action)); }

// The start of a frame's list: the actions queued between frames (window events such as
// shortcuts and dropped files) in their order, ahead of everything the panels push in this
// frame. `pending` is left empty.
ActionList take_pending_actions(ActionList& pending);

}  // namespace tavrin
