/*
 * Draws the search window from top to bottom: header, query field, scope choice, and below them a
 * hint or the hits. A changed query or scope queues a search action, and the list shows the hits
 * the UI state holds at the moment it is drawn. Opening a hit is queued in the same way, and the
 * click also closes the search window.
 */
#include "ui/search_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kHintGrey = rgb8(150, 150, 150);
constexpr float kHitHeight = 42.0f;
constexpr float kHitFontSize = 12.5f;
constexpr float kHitListMaxHeight = 320.0f;

// Page indices count from 0 and are shown from 1, so index 0 reads as page 1. The title is added
// when hits may come from several notebooks.
std::string hit_head(const SearchHit& hit, bool search_all) {
  if (search_all) {
    return format_named(tr("{title} · S. {page}"), {{"title", hit.title}, {"page", hit.page_index + 1}});
  }
  return format_named(tr("Seite {number}"), {{"number", hit.page_index + 1}});
}

}  // namespace

void search_scope_row(bool& search_all, ActionList& actions) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  // A click on the choice already in force queues no search. The flag changes before the second
  // button is drawn, so that button shows the new state in the same frame.
  if (selectable_button(tr("Dieses Notizbuch"), !search_all).clicked && search_all) {
    search_all = false;
    push_action(actions, action::Search{});
  }
  row.next();
  if (selectable_button(tr("Alle Notizbücher"), search_all).clicked && !search_all) {
    search_all = true;
    push_action(actions, action::Search{});
  }
}

void search_hit_list(const std::vector<SearchHit>& hits, bool search_all, bool& search_open, ActionList& actions) {
  const float w = ImGui::GetContentRegionAvail().x;
  ButtonStyle style;
  style.font_size = kHitFontSize;
  style.exact_size = true;
  for (size_t i = 0; i < hits.size(); ++i) {
    const SearchHit& hit = hits[i];
    // Two hits on one page can show the same text; the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    if (button(hit_head(hit, search_all) + "\n" + hit.snippet, ImVec2(w, kHitHeight), style).clicked) {
      push_action(actions, action::OpenSearchResult{hit.notebook, hit.page_index});
      search_open = false;
    }
    ImGui::PopID();
  }
}

void search_panel(float width, UiState& ui, ActionList& actions) {
  ImGui::Dummy(ImVec2(width, 0.0f));
  if (panel_header(tr("🔍 Suchen"))) ui.windows.search_open = false;
  TextFieldOptions field;
  const std::string hint(tr("Titel, Text, LaTeX oder PDF suchen …"));
  field.hint = hint;
  field.width = ImGui::GetContentRegionAvail().x;
  field.outline_active = true;
  field.keep_text_on_escape = true;
  // Asked for until the field has it: in the window's first frame the toolkit may not hand it over.
  if (ui.windows.search_focus && ImGui::GetActiveID() == 0) ImGui::ActivateItemByID(ImGui::GetID("##search_query"));
  const bool changed = text_field("##search_query", ui.windows.search_query, field).changed;
  if (ui.windows.search_focus && ImGui::IsItemActive()) ui.windows.search_focus = false;
  if (changed) push_action(actions, action::Search{});
  space(4.0f);
  search_scope_row(ui.windows.search_all, actions);
  space(6.0f);
  // A query of nothing but spaces counts as empty and shows the hint, even if older hits are still
  // in the state.
  if (trim_unicode_space(ui.windows.search_query).empty()) {
    label(tr("Suchbegriff eingeben (Strg+F)."), 14.0f, kHintGrey);
  } else if (ui.windows.search_hits.empty()) {
    label(tr("Keine Treffer gefunden."), 14.0f, kHintGrey);
  } else {
    // The child grows with its hits up to the maximum height and scrolls beyond it. The constraint
    // applies to the next window begun, so it has to stand directly before the child.
    ImGui::SetNextWindowSizeConstraints(ImVec2(64.0f, 64.0f), ImVec2(FLT_MAX, kHitListMaxHeight));
    ImGui::BeginChild("##search_hits", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY);
    search_hit_list(ui.windows.search_hits, ui.windows.search_all, ui.windows.search_open, actions);
    ImGui::EndChild();
  }
}

}  // namespace tavrin::ui
