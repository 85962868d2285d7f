// The status corner: the further-functions area's frame around the popover, with the save state
// and the updater's button at its bottom.
#include <imgui.h>

#include <algorithm>
#include <ctime>

#include "i18n/i18n.h"
#include "ui/more_popover.h"
#include "ui/popover_sections.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "interface/layout.h"
#include "interface/more_functions.h"
#include "interface/sync_view.h"
#include "interface/update_status.h"

namespace tavrin::ui {
namespace {

void update_button(std::string_view text, UiState& ui) {
  ButtonStyle style;
  style.font_size = 11.5f;
  if (button(text, ImVec2(0.0f, 26.0f), style).clicked) {
    reset_overlay_state(ui);
    ui.windows.update_centre_open = true;
  }
}

void status_row(const SaveStateLook& save, std::string_view update_text, UiState& ui) {
  // The button at the row's right end, its width worked out first: the save text takes what is
  // left and is cut there, so a long state never widens the panel.
  const std::string t = drawable(update_text);
  const float w = ImGui::CalcTextSize(t.c_str()).x * 11.5f / ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.x;
  const float right = ImGui::GetContentRegionMax().x;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(10.0f, h));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5.0f, at.y + h * 0.5f), 4.0f, im_colour(save.colour));
  row.next();
  ImGui::AlignTextToFramePadding();
  const float room = std::max(right - w - gap - ImGui::GetCursorPosX(), 20.0f);
  if (ellipsis_label(tr(save.text), 11.5f, save.colour, room)) hover_text(tr(save.text));
  row.next();
  if (ImGui::GetCursorPosX() < right - w) ImGui::SetCursorPosX(right - w);
  update_button(update_text, ui);
}

}  // namespace

void save_status_indicator(UiState& ui, UiSettings& settings, ActionList& actions, const FrameInputs& in) {
  TouchSpacing spacing;
  ImGui::Dummy(ImVec2(292.0f, 0.0f));
  ImGui::PushItemWidth(292.0f);
  popover_header(ui.panels.more_open);
  space(4.0f);
  popover_tab_bar(ui.panels.more_tab);
  space(2.0f);
  ImGui::Separator();

  // One scroll area per tab, so each keeps its own position. Its height is held so that the
  // whole area stays on screen above the button it grows from.
  float cap = more_scroll_height(ui.frame.screen_rect.height());
  {
    // The area stands on its bottom edge: above the heading there must be room on screen, and
    // the status row below takes about 70 points.
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    const float heading = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y;
    const float room = bottom - ui.frame.screen_rect.min_y - 10.0f - heading - 70.0f;
    if (ImGui::GetWindowHeight() > heading) cap = std::max(std::min(cap, room), 140.0f);
  }
  ImGui::PushID(static_cast<int>(ui.panels.more_tab));
  ImGui::SetNextWindowSizeConstraints(ImVec2(64.0f, 64.0f), ImVec2(FLT_MAX, cap));
  ImGui::BeginChild("##more_scroll", ImVec2(292.0f, 0.0f),
                    ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_None);
  more_functions_popover(ui, settings, actions, in);
  ImGui::EndChild();
  ImGui::PopID();

  space(4.0f);
  ImGui::Separator();
  const std::optional<int64_t> unsynced = unsynced_since(ui.windows.sync_view);
  const SaveStateLook save = save_state_look(in.save_status, unsynced.has_value());
  const std::string update_text = update_button_text(in.update_state ? *in.update_state : UpdateState{});
  status_row(save, update_text, ui);
  if (unsynced) {
    // In the grey of "saved here only" also while changes are still unsaved.
    wrapped_label(unsynced_note(*unsynced, static_cast<int64_t>(std::time(nullptr))), ImGui::GetContentRegionAvail().x,
                  save_state_look(SaveStatus::Saved, true).colour);
  }
  ImGui::PopItemWidth();
}

}  // namespace tavrin::ui
