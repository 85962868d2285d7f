/*
 * Floats a centred row of presence buttons over the canvas, rebuilt from the interface state and
 * the document in every frame. `presence_buttons` decides label, colour and target page; the code
 * here only places the buttons and turns a click into a `GoToPage` action.
 */
#include "ui/presence_list.h"

#include "interface/presence_row.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {

void presence_list(const UiState& ui, const Document& document, ActionList& actions) {
  if (ui.overlays.presence_list.empty()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  AreaSpec spec;
  spec.id = "##presence_list";
  spec.layer = Layer::Foreground;
  // Hangs below the tab strip if this frame has one, otherwise at the top of the work area.
  const float top = ui.frame.tab_strip_rect ? ui.frame.tab_strip_rect->max_y : vp->WorkPos.y;
  spec.pos = ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2.0f, top + 8.0f);
  // Puts the middle of the row's top edge on `pos`, so it stays centred whatever its width.
  spec.pivot = ImVec2(0.5f, 0.0f);
  begin_area(spec);
  {
    Row row(ImGui::GetStyle().ItemSpacing);
    const std::vector<PresenceButton> buttons = presence_buttons(ui.overlays.presence_list, document);
    for (size_t i = 0; i < buttons.size(); ++i) {
      const PresenceButton& b = buttons[i];
      row.next();
      ButtonStyle style;
      style.font_size = 13.0f;
      style.text_colour = kWhite;
      style.fill = b.fill;
      style.rounding = 12.0f;
      // The index keeps buttons with equal labels apart.
      ImGui::PushID(static_cast<int>(i));
      const bool clicked = button(b.label, ImVec2(0.0f, 0.0f), style).clicked;
      hover_text(b.tooltip);
      // An entry without a page can be clicked, but leads nowhere.
      if (clicked && b.page_index) push_action(actions, action::GoToPage{*b.page_index});
      ImGui::PopID();
    }
  }
  end_area();
}

}  // namespace tavrin::ui
