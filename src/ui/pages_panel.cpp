/*
 * Draws the pages sidebar from top to bottom: header, title field, page buttons, tabs and the
 * list, then the button for a new page. The document is only read; edits and page changes leave as
 * actions, while the tab, the bookmark filter and the title being typed live in `ui.panels`. The
 * list's height is computed before its contents are drawn, so `list_height` has to mirror what
 * `contents_list` and `tile_grid` will lay out. Closing merely clears a flag, and the rest of the
 * panel is still drawn in that frame.
 */
#include "ui/pages_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "i18n/i18n.h"
#include "interface/tile_view.h"
#include "ui/page_tiles.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr float kPanelWidth = 288.0f;
constexpr float kListMaxHeight = 420.0f;
constexpr float kListMinSize = 64.0f;
constexpr float kRowHeight = 32.0f;
constexpr Rgba8 kLabelGrey = rgb8(160, 160, 160);
constexpr Rgba8 kHint = rgb8(150, 150, 150);
constexpr Rgba8 kStarOn = rgb8(255, 200, 60);
constexpr Rgba8 kStarOff = rgb8(190, 190, 190);
constexpr Rgba8 kUntitledBookmarked = rgb8(255, 210, 90);
constexpr Rgba8 kUntitled = rgb8(130, 130, 130);

void title_field(const Document& doc, UiState& ui, ActionList& actions) {
  const Page& page = doc.current_page();
  // The edit buffer belongs to the page whose id is in `title_page`. It is refilled only when the
  // current page changes; refilling it in each frame could overwrite typing whose action has not
  // been applied yet.
  if (ui.panels.title_page != page.id) {
    ui.panels.title_page = page.id;
    ui.panels.page_title_text = page.title.value_or(std::string());
  }
  strong_label(format_named(tr("TITEL VON SEITE {number}"), {{"number", static_cast<uint64_t>(doc.current + 1)}}), 10.5f,
               kLabelGrey);
  const std::string hint = drawable(tr("z. B. Kapitel 2 – Integrale"));
  TextFieldOptions field;
  field.hint = hint;
  field.width = kPanelWidth;
  field.margin = ImVec2(8.0f, 6.0f);
  field.keep_text_on_escape = true;
  if (text_field("##page_title", ui.panels.page_title_text, field).changed) {
    // Sent on each change, not on Enter, and with the page's id, so the title stays tied to this
    // page even if another becomes current.
    push_action(actions, action::SetPageTitle{ui.panels.page_title_text, page.id});
  }
}

// Hover texts only on enabled buttons: a greyed button explains nothing.
Response glyph_button(const char* glyph, ImVec2 size, bool exact, bool enabled, std::string_view hover,
                      const ButtonStyle& base = {}) {
  ButtonStyle style = base;
  style.enabled = enabled;
  style.exact_size = exact;
  const Response r = button(glyph, size, style);
  if (enabled) hover_text(hover);
  return r;
}

void page_toolbar(const Document& doc, ActionList& actions) {
  const Page& page = doc.current_page();
  const size_t current = doc.current;
  ButtonStyle star;
  star.font_size = 14.0f;
  star.text_colour = page.bookmarked ? kStarOn : kStarOff;
  if (glyph_button(page.bookmarked ? sym::kStar : sym::kStarOutline, ImVec2(34, 28), true, true, tr("Lesezeichen umschalten (Strg+D)"), star)
          .clicked) {
    push_action(actions, action::ToggleBookmark{page.id});
  }
  ImGui::SameLine();
  // Disabled on the first page, as the next button is on the last. The move is relative to the
  // current page and carries no id.
  if (glyph_button(sym::kLeft, ImVec2(30, 30), false, current > 0, tr("Seite nach vorne schieben")).clicked) {
    push_action(actions, action::MovePage{-1});
  }
  ImGui::SameLine();
  // Adding 1 to the index instead of subtracting 1 from the size avoids an unsigned wrap-around if
  // the size were 0.
  if (glyph_button(sym::kRight, ImVec2(30, 30), false, current + 1 < doc.pages.size(), tr("Seite nach hinten schieben")).clicked) {
    push_action(actions, action::MovePage{1});
  }
  ImGui::SameLine();
  if (glyph_button(sym::kDuplicate, ImVec2(34, 28), true, true, tr("Aktuelle Seite duplizieren")).clicked) {
    push_action(actions, action::DuplicatePage{});
  }
}

void sidebar_tabs(const Document& doc, UiState& ui) {
  // Both tabs are views of one flag, so exactly one is selected. The bookmark filter beside them
  // is independent and applies to either tab.
  if (selectable_button(tr("🖼  Kacheln"), !ui.panels.contents_tab, ImVec2(104, 30), 14.0f, true, true).clicked) {
    ui.panels.contents_tab = false;
  }
  ImGui::SameLine();
  if (selectable_button(tr("📑  Inhalt"), ui.panels.contents_tab, ImVec2(104, 30), 14.0f, true, true).clicked) {
    ui.panels.contents_tab = true;
  }
  ImGui::SameLine();
  // Counts the bookmarks of the whole document; at zero the button shows the star alone.
  size_t marked = 0;
  for (size_t i = 0; i < doc.pages.size(); ++i) marked += doc.pages.bookmarked(i) ? 1 : 0;
  const std::string filter = marked == 0 ? std::string(sym::kStar) : std::string(sym::kStar) + " " + std::to_string(marked);
  const Response r = selectable_button(filter, ui.panels.bookmarks_only, ImVec2(46, 30), 14.0f, true, true);
  hover_text(tr("Nur Lesezeichen anzeigen"));
  if (r.clicked) ui.panels.bookmarks_only = !ui.panels.bookmarks_only;
}

void hint(std::string_view text) { wrapped_label(text, kPanelWidth, kHint); }


void contents_list(const Document& doc, UiState& ui, ActionList& actions) {
  const std::vector<size_t> entries = tile_entries(doc, ui.panels.bookmarks_only);
  if (ui.panels.bookmarks_only && entries.empty()) {
    hint(tr("Noch keine Lesezeichen gesetzt. Tippe oben auf ☆ oder drücke Strg+D."));
    return;
  }
  bool any_title = false;
  for (size_t i = 0; i < doc.pages.size() && !any_title; ++i) any_title = doc.pages.title(i) != nullptr;
  // Unlike the hint for an empty filter, this one does not return: the untitled rows follow below
  // it.
  if (!ui.panels.bookmarks_only && !any_title) {
    hint(tr("Noch keine Seite hat einen Titel. Gib oben einen Titel für die aktuelle Seite ein."));
    space(4.0f);
  }
  // Remembered in the loop and acted on after it, so all rows are drawn before the panel is told
  // to close.
  std::optional<size_t> chosen;
  const float width = ImGui::GetContentRegionAvail().x;
  for (const size_t i : entries) {
    const Page& page = doc.pages[i];
    ImGui::PushID(static_cast<int>(i));
    // The selectable has no visible label; it supplies the highlight and the click. The text is
    // painted over it by hand to get its own colour, vertical centring and clipping at the row's
    // edge.
    if (ImGui::Selectable("##row", i == doc.current, ImGuiSelectableFlags_None, ImVec2(width, kRowHeight))) chosen = i;
    ImGui::PopID();
    const Rgba8 colour = page.title ? kWhite : (page.bookmarked ? kUntitledBookmarked : kUntitled);
    const std::string text = drawable(contents_row_text(page, i));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.PushClipRect(min, max, true);
    // Centres the line in the row: from 100 to 132 with a text height of 14 it starts at (232 -
    // 14) / 2 = 109. Rounding keeps the text on whole pixels.
    dl.AddText(ImVec2(min.x + 4.0f, std::round((min.y + max.y - ImGui::GetTextLineHeight()) / 2.0f)), im_colour(colour),
               text.data(), text.data() + text.size());
    dl.PopClipRect();
  }
  if (chosen) {
    push_action(actions, action::GoToPage{*chosen});
    ui.panels.pages_panel_open = false;
  }
}

// The list's height for its contents: at least 64, at most 420, past which it scrolls.
float list_height(const Document& doc, const UiState& ui) {
  // Uses the same filtered entries as the list itself, so the height fits what will be drawn.
  const size_t n = tile_entries(doc, ui.panels.bookmarks_only).size();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float h = 0.0f;
  if (ui.panels.contents_tab) {
    h = n * (kRowHeight + spacing);
    // Room for the hint about missing titles, reserved whether or not it is shown.
    if (!ui.panels.bookmarks_only) h += 3.0f * ImGui::GetTextLineHeightWithSpacing();
  } else if (n > 0) {
    // Rounded up: 9 tiles in four columns make (9 + 3) / 4 = 3 rows with 2 gaps. The check for `n
    // > 0` keeps `rows - 1` from wrapping around.
    const size_t rows = (n + kTileColumns - 1) / kTileColumns;
    h = rows * tile_height(doc) + (rows - 1) * kTileSpacing;
  }
  // With no entries the height is that of a hint of about three lines, whichever tab is open.
  if (n == 0) h = 3.0f * ImGui::GetTextLineHeightWithSpacing();
  return std::clamp(h, kListMinSize, kListMaxHeight);
}

void list_area(const Document& doc, UiState& ui, const ThumbnailLook& look, ActionList& actions, const TextLayouter& layouter) {
  bool any_unloaded = false;
  for (size_t i = 0; i < doc.pages.size() && !any_unloaded; ++i) any_unloaded = !doc.pages.loaded(i);
  // Thumbnails are painted from page contents in memory, so the tile tab asks for loading, again
  // in each frame until no page is left unloaded. The contents tab does not ask.
  if (!ui.panels.contents_tab && any_unloaded) {
    push_action(actions, action::LoadAllPages{});
  }
  const float h = list_height(doc, ui);
  // A scrolling list keeps its full width for the tiles; the bar stands beside them.
  const bool scrolls = h >= kListMaxHeight;
  // The height is already clamped, so reaching the maximum is the sign that a scroll bar may be
  // needed.
  const float w = kPanelWidth + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f);
  if (ImGui::BeginChild("##pages_list", ImVec2(w, h))) {
    if (ui.panels.contents_tab) {
      contents_list(doc, ui, actions);
    } else {
      tile_grid(doc, ui, look, actions, layouter);
    }
  }
  // ImGui requires this call even when `BeginChild` returned false, so it stays outside the `if`.
  ImGui::EndChild();
}

}  // namespace

void pages_panel(const Document& doc, UiState& ui, const ThumbnailLook& look, ActionList& actions, const TextLayouter& layouter) {
  TouchSpacing spacing;
  // An item of no height that holds the panel at its full width, however narrow the rows are.
  ImGui::Dummy(ImVec2(kPanelWidth, 0.0f));
  const uint64_t count = doc.pages.size();
  if (panel_header(format_named(tr("Seiten ({count})"), {{"count", count}}))) ui.panels.pages_panel_open = false;
  title_field(doc, ui, actions);
  space(2.0f);
  page_toolbar(doc, actions);
  space(2.0f);
  sidebar_tabs(doc, ui);
  space(2.0f);
  list_area(doc, ui, look, actions, layouter);
  space(4.0f);
  if (button(tr("➕  Neue Seite einfügen"), ImVec2(kPanelWidth, 36.0f)).clicked) {
    push_action(actions, action::NewPage{});
    ui.panels.pages_panel_open = false;
  }
  hover_text(tr("Leere Seite direkt nach der aktuellen Seite"));
}

}  // namespace tavrin::ui
