/*
 * Draws the menu as a floating area each frame while `ui.overlays.context_menu` holds a value;
 * that optional is the only open/closed state. The buttons run first and may clear it, and the
 * test for a dismissing press follows only if it is still set. Document changes are not made here:
 * they leave as an action or as overlay state.
 */
#include "ui/context_menu.h"

#include <imgui.h>

#include "i18n/i18n.h"
#include "interface/dialogs.h"
#include "interface/layout.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr float kMenuWidth = 220.0f;
constexpr float kButtonHeight = 36.0f;

}  // namespace

void canvas_context_menu(ActionList& actions, Vec2 page_point, UiState& ui, const Document& doc) {
  TouchSpacing spacing;
  const ImVec2 size(kMenuWidth, kButtonHeight);
  if (button(tr("📋  Einfügen"), size).clicked) {
    push_action(actions, action::PasteAt{page_point});
    ui.overlays.context_menu.reset();
  }
  hover_text(tr("Bild, Text oder kopierte Objekte aus der Zwischenablage hier einfügen"));
  if (button(tr("🖼  Bild aus Datei …"), size).clicked) {
    open_file_browser(ui, FileBrowserMode::Pictures);
  }
  const bool comment = button(tr("💬  Kommentar"), size).clicked;
  hover_text(tr("Eine Notiz an diese Stelle heften, z. B. für die anderen in einem geteilten Notizbuch"));
  if (comment) {
    ui.overlays.context_menu.reset();
    // Records only the page current at the click and the menu's page point; `doc` is const, so
    // nothing is added to it yet.
    ui.overlays.pending_comment = PendingComment{false, 0, std::string(), doc.current_page().id, page_point};
  }
}

void context_menu_overlay(UiState& ui, ActionList& actions, const Document& doc) {
  if (!ui.overlays.context_menu) return;
  AreaSpec spec;
  spec.id = "##context_menu";
  spec.pos = ImVec2(ui.overlays.context_menu->screen_x, ui.overlays.context_menu->screen_y);
  spec.frame = panel_frame();
  begin_area(spec);
  // `page_point` goes by value, so it outlives a reset of the optional inside the call.
  canvas_context_menu(actions, ui.overlays.context_menu->page_point, ui, doc);
  const std::optional<UiRect> drawn = end_area();
  if (!ui.overlays.context_menu) return;
  const ImGuiIO& io = ImGui::GetIO();
  bool pressed = false;
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) pressed = pressed || io.MouseClicked[b];
  // The press that opened the menu may reach the toolkit in the menu's first frame, while its
  // rectangle is still being measured: that one does not close it.
  const bool outside = pressed && drawn && ImGui::IsMousePosValid() && !drawn->contains(io.MousePos.x, io.MousePos.y);
  // Escape needs no measured rectangle, so it closes the menu even when `drawn` is empty.
  if (outside || ImGui::IsKeyPressed(ImGuiKey_Escape)) ui.overlays.context_menu.reset();
}

}  // namespace tavrin::ui
