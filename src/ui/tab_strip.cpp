/*
 * Draws the row of notebook tabs and hosts the tool bar in a scrolling child window. Each tab is
 * painted by hand onto the draw list, with two invisible buttons laid over it for the title and
 * the close symbol. Clicks change no notebook here: they are pushed as actions, or raise the
 * caller's manage flag. Sizes are measured before anything is painted, because the background has
 * to go under the text.
 */
#include "ui/tab_strip.h"

#include <algorithm>

#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/toolbar.h"
#include "ui/widgets.h"
#include "interface/text_forms.h"

namespace tavrin::ui {
namespace {

// Measures with the font for the given size, not the one ImGui has current, and on one line:
// FLT_MAX sets no width limit and 0 turns wrapping off.
ImVec2 text_size(std::string_view text, float size) {
  ImFont* font = ui_font(size);
  const std::string t = drawable(text);
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size());
}

void tab_item(const TabRecord& tab, ActionList& actions) {
  const std::string shown = shorten_text(tab.title, 22);
  const ImVec2 title = text_size(shown, 13.0f);
  const ImVec2 close = text_size(sym::kTimes, 13.0f);
  const ImVec2 margin(6.0f, 3.0f);
  const float line = std::max(title.y, close.y);
  // A title 80 wide and a close symbol 8 wide give 6 + 80 + 4 + 8 + 6 = 104 points. The button
  // positions below use the same margins and gap, so change them together.
  const ImVec2 size(margin.x + title.x + 4.0f + close.x + margin.x, margin.y + line + margin.y);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const Rgba8 fill = tab.active ? premul8(50, 100, 182, 200) : premul8(16, 16, 16, 16);
  const Rgba8 outline = tab.active ? premul8(118, 153, 200, 200) : premul8(20, 20, 20, 20);
  dl.AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), im_colour(fill), 8.0f);
  dl.AddRect(ImVec2(pos.x + 0.5f, pos.y + 0.5f), ImVec2(pos.x + size.x - 0.5f, pos.y + size.y - 0.5f),
             im_colour(outline), 8.0f, ImDrawFlags_None, 1.0f);

  // The button names repeat in every tab, so the directory name sets their IDs apart, even for
  // notebooks with equal titles.
  ImGui::PushID(tab.dir_name.c_str());
  // The title: a frameless button.
  ImGui::SetCursorScreenPos(ImVec2(pos.x + margin.x, pos.y + margin.y));
  const bool title_clicked = ImGui::InvisibleButton("title", ImVec2(title.x, line));
  const Response t = item_response(title_clicked);
  painter_text_centered(dl, shown, 13.0f, tab.active ? kWhite : rgb8(215, 215, 215),
                        ImVec2((t.min.x + t.max.x) / 2.0f, (t.min.y + t.max.y) / 2.0f));
  hover_text(tab.title);
  // A click on the active tab does nothing, while a middle click closes it like any other.
  if (t.clicked && !tab.active) push_action(actions, action::OpenNotebook{tab.dir_name});
  if (t.middle_clicked) push_action(actions, action::CloseTab{tab.dir_name});
  // The close button.
  ImGui::SetCursorScreenPos(ImVec2(t.max.x + 4.0f, pos.y + margin.y));
  const bool close_clicked = ImGui::InvisibleButton("close", ImVec2(close.x, line));
  const Response c = item_response(close_clicked);
  painter_text_centered(dl, sym::kTimes, 13.0f, tab.active ? rgb8(235, 235, 235) : rgb8(165, 165, 165),
                        ImVec2((c.min.x + c.max.x) / 2.0f, (c.min.y + c.max.y) / 2.0f));
  hover_text(tr("Tab schließen"));
  if (c.clicked) push_action(actions, action::CloseTab{tab.dir_name});
  ImGui::PopID();
  // The tab takes its whole frame in the row.
  ImGui::SetCursorScreenPos(pos);
  // Without this item SameLine would continue 4 points after the close symbol, and the next tab
  // would overlap this one's 6-point right margin.
  ImGui::Dummy(size);
}

}  // namespace

void tab_strip(float width, const std::vector<TabRecord>& tabs, ActionList& actions, bool& manage,
               std::chrono::steady_clock::time_point now) {
  // Takes off 12 points, twice the side margin in tab_strip_frame, but never goes below 80: a
  // width of 500 gives 488, one of 60 gives 80.
  const float inner = std::max(width - 12.0f, 80.0f);
  ImGui::Dummy(ImVec2(inner, 0.0f));
  ImGui::BeginChild("tab_scroll", ImVec2(inner, 0.0f), ImGuiChildFlags_AutoResizeY,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 0.0f));
  for (const TabRecord& tab : tabs) {
    // Tests the same shortened text that tab_item paints, so the limit of 22 must match there. A
    // waiting tab also skips SameLine and leaves no gap.
    if (glyphs_pending(drawable(shorten_text(tab.title, 22)), now)) continue;
    tab_item(tab, actions);
    ImGui::SameLine();
  }
  ButtonStyle plus;
  plus.font_size = 14.0f;
  plus.fill = premul8(18, 18, 18, 18);
  plus.text_colour = rgb8(220, 220, 220);
  plus.rounding = 8.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 3.0f));
  // Only ever sets the flag; clearing it is up to the caller.
  if (button("+", ImVec2(26.0f, 24.0f), plus).clicked) manage = true;
  ImGui::PopStyleVar();
  hover_text(tr("Notizbücher verwalten"));
  ImGui::PopStyleVar();
  // A wheel turned over the strip scrolls it sideways.
  if (ImGui::IsWindowHovered() && ImGui::GetIO().MouseWheel != 0.0f) {
    // One wheel notch moves the strip by 40 points, upwards meaning to the left. This must stay
    // before EndChild, since hovering and scrolling refer to the current window.
    ImGui::SetScrollX(ImGui::GetScrollX() - ImGui::GetIO().MouseWheel * 40.0f);
  }
  ImGui::EndChild();
}

void tool_bar_column(float height, float button_size, UiState& ui, UiSettings& settings, ActionList& actions,
                     ToolbarAnchors& anchors,
                     const FrameInputs& in) {
  // NoScrollbar only hides the bar; the wheel still scrolls the column when the buttons need more
  // than the given height.
  ImGui::BeginChild("toolbar_scroll", ImVec2(button_size, height), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  top_toolbar(ui, settings, button_size, actions, anchors, in);
  ImGui::EndChild();
}

}  // namespace tavrin::ui
