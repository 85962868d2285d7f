// The popover's page and paper tabs and the dispatch on the selected tab.
#include "ui/more_popover.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/library_panel.h"
#include "ui/popover_sections.h"
#include "ui/widgets.h"
#include "interface/dialogs.h"
#include "interface/layout.h"

namespace tavrin::ui {
namespace {

// Takes the width left in the popover; `exact_size` is set so that the given height is meant
// literally.
bool full_width_button(std::string_view text, float height = 30.0f) {
  ButtonStyle style;
  style.exact_size = true;
  return button(text, ImVec2(ImGui::GetContentRegionAvail().x, height), style).clicked;
}

// A new comment at the point of the current page under the screen's centre, held onto the page.
void open_new_comment(UiState& ui, const Document& doc) {
  const Page& page = doc.current_page();
  // The page's middle serves when no view transform is known yet.
  Vec2 p{page.size[0] * 0.5f, page.size[1] * 0.5f};
  if (ui.frame.view_transform) {
    // The lower bound keeps the division below defined for a scale of zero.
    const float scale = std::max(ui.frame.view_transform->scale, 0.000001f);
    // Inverts the canvas mapping of page times scale plus offset. With a screen from 0 to 1000, an
    // offset of 100 and scale 2, the centre 500 becomes page x 200; on a page 150 wide the clamp
    // then gives 150.
    p.x = ((ui.frame.screen_rect.min_x + ui.frame.screen_rect.max_x) * 0.5f - ui.frame.view_transform->offset_x) / scale;
    p.y = ((ui.frame.screen_rect.min_y + ui.frame.screen_rect.max_y) * 0.5f - ui.frame.view_transform->offset_y) / scale;
  }
  p.x = std::clamp(p.x, 0.0f, page.size[0]);
  p.y = std::clamp(p.y, 0.0f, page.size[1]);
  // The reset precedes the assignment, so it cannot discard the new comment.
  reset_overlay_state(ui);
  PendingComment c;
  c.page_id = page.id;
  c.page_point = p;
  ui.overlays.pending_comment = std::move(c);
}

// Draws the page tab. Most buttons push an action or open a file browser; search and the new
// comment reset the overlay state first and then set their own part of it.
void page_tab(UiState& ui, ActionList& actions, const FrameInputs& in) {
  const Document& doc = in.document;
  space(4.0f);
  if (full_width_button(tr("🔍 Suchen (Strg+F)"), 32.0f)) {
    reset_overlay_state(ui);
    ui.windows.search_open = true;
    ui.windows.search_focus = true;
    // Opened with fresh hits for the stored query.
    if (!trim_unicode_space(ui.windows.search_query).empty()) push_action(actions, action::Search{});
  }
  popover_heading(tr("DOKUMENT"));
  if (full_width_button(tr("📄  Als PDF exportieren (Strg+E)"))) {
    push_action(actions, action::ExportPdf{});
    ui.panels.more_open = false;
  }
  page_export_row(actions, ui.panels.more_open);
  if (full_width_button(tr("🖼  Bild einfügen … (Strg+I)"))) open_file_browser(ui, FileBrowserMode::Pictures);
  hover_text(tr("Auch per Strg+V aus der Zwischenablage oder durch Ziehen einer Bilddatei ins Fenster"));
  if (full_width_button(tr("📄  Importieren (PDF, Xournal++, Rnote, Saber) …"))) open_file_browser(ui, FileBrowserMode::Import);
  hover_text(tr("Vorlesungsfolien, Übungsblätter, Formulare oder Notizbücher aus Xournal++, Rnote und Saber als neues "
                "Notizbuch öffnen und darauf schreiben"));

  popover_heading(tr("SEITE"));
  // Adding pages is disabled for an endless page, here and for the PDF pages below.
  if (new_page_button(!in.page_form.endless_page).clicked) push_action(actions, action::NewPage{});
  hover_text(tr("Leere Seite direkt nach der aktuellen Seite"));
  if (insert_pdf_pages_button(!in.page_form.endless_page).clicked) open_file_browser(ui, FileBrowserMode::Pdf);
  hover_text(tr("Alle Seiten eines PDFs nach der aktuellen Seite einfügen, z. B. ein Übungsblatt zu den Folien"));
  if (full_width_button(tr("💬  Kommentar hinzufügen"))) {
    open_new_comment(ui, doc);
    // The rest of the tab is left out for this frame once the overlay state was replaced.
    return;
  }
  hover_text(tr("Eine Notiz an die Seite heften; antippen zeigt sie, mit „Erledigt“ und „Löschen“"));
  // `current` counts from zero, the number shown to the user from one.
  const uint64_t number = doc.current + 1;
  // The question takes the place of the delete button, so deleting needs two clicks. draw_ui drops
  // the flag when the popover is closed.
  if (ui.panels.confirm_delete_page) {
    label(format_named(tr("Seite {number} mit allem Inhalt löschen?"), {{"number", number}}), 14.0f, rgb8(255, 170, 160));
    delete_page_confirm_row(actions, ui.panels.confirm_delete_page);
  } else {
    // A notebook keeps at least one page, so the button works from two pages on.
    const bool enabled = doc.pages.size() >= 2;
    if (delete_page_button(enabled, number).clicked) ui.panels.confirm_delete_page = true;
    hover_text(enabled ? tr("Löscht die aktuelle Seite; danach im Menü wiederherstellbar")
                       : tr("Die einzige Seite eines Notizbuchs kann nicht gelöscht werden"));
  }
  if (ui.frame.restorable_deleted_page) {
    if (full_width_button(format_named(tr("⟲  Gelöschte Seite {number} wiederherstellen"),
                                       {{"number", uint64_t{*ui.frame.restorable_deleted_page}}}))) {
      push_action(actions, action::RestoreDeletedPage{});
    }
  }
  popover_heading(tr("ZOOM"));
  zoom_buttons(in.zoom, actions);
}

// The settings are read-only here: each choice edits a local copy, and the change leaves as an
// action.
void paper_tab(const UiSettings& settings, ActionList& actions, const Document& doc, const PageFlags& form) {
  const float gap = 6.0f;
  popover_heading(tr("HINTERGRUND DIESER SEITE"));
  {
    // Half the width after the gap, for two tiles side by side: 306 available pixels give 150
    // each. Below 100 a tile does not shrink further.
    const float w = std::max((ImGui::GetContentRegionAvail().x - gap) * 0.5f, 100.0f);
    ImGui::PushID("patterns");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
    pattern_choice(w, doc.current_page().background, actions);
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  popover_heading(tr("PAPIERFARBE (NUR ANZEIGE)"));
  bool changed = false;
  auto paper_theme = static_cast<uint8_t>(settings.paper_theme);
  bool adapt_ink = settings.adapt_ink_colors;
  ImGui::PushID("papers");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
  paper_colour_choice(paper_theme, changed);
  ImGui::PopStyleVar();
  ImGui::PopID();
  // Worked out after the colour choice, so the checkbox follows a newly picked paper in the same
  // frame. On other papers it is greyed out but keeps its value.
  const bool dark = paper_theme == 3 || paper_theme == 4;
  ImGui::BeginDisabled(!dark);
  if (ImGui::Checkbox(drawable(tr("Dunkle Stiftfarben aufhellen")).c_str(), &adapt_ink)) changed = true;
  ImGui::EndDisabled();
  hover_text(tr("Schwarz wird Weiß, Dunkelblau wird Hellblau. Gespeichert und als PDF exportiert werden immer die "
                "Originalfarben."));
  // One action carries both values, so changing either sends the other along unchanged.
  if (changed) push_action(actions, action::SetPaperColour{adapt_ink, static_cast<PaperTheme>(paper_theme)});
  popover_heading(tr("KAROS, LINIEN UND PUNKTE"));
  auto pattern_colour = static_cast<uint8_t>(settings.pattern_color);
  // Gets the paper just picked above, not the stored one, and pushes its own action.
  pattern_colour_choice(paper_theme, pattern_colour, actions);
  popover_heading(tr("SEITEN DIESES NOTIZBUCHS"));
  // The endless form wins over the continuous flag. The numbers are those layout_choice edits and
  // the cast below turns into a Layout, so the three must stay in step.
  uint8_t layout = form.endless_page ? 2 : form.continuous_layout ? 1 : 0;
  if (layout_choice(true, form.can_switch_endless, form.endless_page, layout)) {
    push_action(actions, action::SetLayout{static_cast<Layout>(layout)});
  }
}

}  // namespace

// More space above than below ties the heading to the controls that follow it.
void popover_heading(std::string_view text) {
  space(8.0f);
  strong_label(text, 10.5f, rgb8(155, 155, 155));
  space(2.0f);
}

// Draws the selected tab; a value other than Page or Paper falls to the app tab, the one tab here
// that receives the settings for editing.
void more_functions_popover(UiState& ui, UiSettings& settings, ActionList& actions, const FrameInputs& in) {
  switch (ui.panels.more_tab) {
    case MoreTab::Page: page_tab(ui, actions, in); break;
    case MoreTab::Paper: paper_tab(settings, actions, in.document, in.page_form); break;
    default: app_tab(ui, settings, actions); break;
  }
}

}  // namespace tavrin::ui
