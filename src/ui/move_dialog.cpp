/*
 * Turns the pending move request in the UI state into a scrolling list of target buttons and, on a
 * pick, one queued action. It changes nothing in the library itself: `move_choice` supplies the
 * title and targets, and the request's kind decides which action carries the picked path.
 */
#include "ui/move_dialog.h"

#include <cfloat>

#include "i18n/i18n.h"
#include "interface/library_view.h"
#include "ui/widgets.h"

namespace tavrin::ui {

void move_dialog(UiState& ui, ActionList& actions) {
  if (!ui.library_view.move_request) return;
  // Copied, because the cancel button below may reset the optional before the request's kind and
  // name are read for the action.
  const MoveRequest request = *ui.library_view.move_request;
  const MoveChoice choice = move_choice(ui.library_view.library, ui.library_view.library_entries, request);
  strong_label(format_named(tr("„{title}“ verschieben nach:"), {{"title", choice.title}}), 14.0f, kWhite);
  space(4.0f);
  // At most 300 points high; a longer list scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 300.0f));
  ImGui::BeginChild("move_targets", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
  std::optional<std::string> picked;
  for (const MoveTarget& t : choice.targets) {
    // Folders in different places can share a label; the path keeps their button ids apart.
    ImGui::PushID(t.path.c_str());
    if (t.depth > 0) {
      // Indents by nesting: depth 2 shifts the button 36 pixels right.
      ImGui::Dummy(ImVec2(static_cast<float>(t.depth) * 18.0f, 1.0f));
      ImGui::SameLine(0.0f, 0.0f);
    }
    ButtonStyle style;
    style.enabled = t.enabled;
    if (button(t.label, ImVec2(0.0f, 0.0f), style).clicked) picked = t.path;
    if (!t.enabled) hover_text(tr("Liegt bereits hier"));
    ImGui::PopID();
  }
  ImGui::EndChild();
  space(6.0f);
  if (button(tr("Abbrechen")).clicked) ui.library_view.move_request.reset();
  if (picked) {
    if (request.kind == MoveRequest::Kind::Folder) {
      push_action(actions, action::MoveFolder{request.name, *picked});
    } else {
      push_action(actions, action::MoveNotebookToFolder{request.name, *picked});
    }
    ui.library_view.move_request.reset();
  }
}

}  // namespace tavrin::ui
