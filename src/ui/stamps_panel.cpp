/*
 * Draws the stamps panel: a row for saving the current selection as a stamp, and below it a
 * scrolling grid of previews with a name and a bin each. `stamps_panel` decides which parts
 * appear; `stamp_grid` lays out the cells, and each cell paints its preview through the window's
 * draw list. Saving, inserting and deleting go out as actions, so the stamp list is only read
 * here. `close_request` is passed down by reference and only ever set to true, by the header or by
 * inserting a stamp, so the caller must clear it.
 */
#include "ui/stamps_panel.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/i18n.h"
#include "interface/stamp_preview.h"
#include "interface/text_forms.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr float kPanelMinWidth = 310.0f;
constexpr float kGridMaxHeight = 320.0f;
constexpr float kGridSpacing = 8.0f;
constexpr float kNameFieldWidth = 175.0f;
constexpr float kNameFieldHeight = 28.0f;
constexpr size_t kShownNameChars = 10;
constexpr Rgba8 kHintColour = rgb8(175, 175, 175);
constexpr Rgba8 kNameColour = rgb8(220, 220, 220);
constexpr Rgba8 kCellHoverOutline = rgb8(120, 175, 255);
constexpr Rgba8 kCellOutline = premul8(45, 45, 45, 45);

ImVec2 im(Vec2 p) { return ImVec2(p.x, p.y); }

void stamps_panel_header(bool& close_request) {
  if (header_row(tr("Stempel"), 13.0f, true)) close_request = true;
}

// The name being typed is kept by the caller between frames. Enter in the field and the button do
// the same, and one action is sent even if both come in one frame.
void save_stamp_row(std::string& name, ActionList& actions) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  TextFieldOptions field;
  const std::string hint(tr("Name (optional)"));
  field.hint = hint;
  field.width = kNameFieldWidth;
  // Half the height left over goes above the text: with a font size of 13 that is (28 - 13) / 2 =
  // 7.5. A font taller than 28 gets 0 instead of a negative margin.
  field.margin = ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (kNameFieldHeight - ImGui::GetFontSize()) / 2.0f));
  const bool entered = text_field("##stamp_name", name, field).entered;
  row.next();
  const bool clicked = button(tr("Speichern")).clicked;
  hover_text(tr("Auswahl als Stempel speichern"));
  if (clicked || entered) push_action(actions, action::SaveStamp{take_stamp_name(name)});
}

// Paints paper, marks and outline in this order, so the outline stays on top of strokes that reach
// the edge. It adds no ImGui item, only drawing.
void paint_preview(const StampRecord& stamp, const Response& r, const ThumbnailLook& look, const TextLayouter& text) {
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(r.min, r.max, im_colour(stamp_paper_colour(look.paper_theme)), 4.0f);
  const UiRect cell = r.rect();
  for (const PreviewMark& mark : stamp_preview_marks(stamp.strokes, cell, look.paper_theme, look.adapt_ink, text)) {
    const ImU32 colour = im_colour(mark.colour);
    // A line needs two points, so a mark of a single point would not show; it becomes a dot whose
    // diameter is the mark's width.
    if (mark.points.size() == 1) {
      dl.AddCircleFilled(im(mark.points[0]), mark.width / 2.0f, colour);
      continue;
    }
    std::vector<ImVec2> points;
    points.reserve(mark.points.size());
    for (const Vec2& p : mark.points) points.push_back(im(p));
    dl.AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None, mark.width);
  }
  dl.AddRect(r.min, r.max, im_colour(r.hovered ? kCellHoverOutline : kCellOutline), 4.0f, ImDrawFlags_None, 1.2f);
}

void stamp_name_row(const StampRecord& stamp, float cell_left, ActionList& actions) {
  // The name stands centred on the height of the bin beside it.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float bin_height = min_interact_size().y;
  ImGui::PushFont(ui_font(11.0f));
  const float text_height = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + std::max(0.0f, (bin_height - text_height) / 2.0f)));
  // At most a short form fits beside the bin; the hover text gives the full name.
  label(shorten_text(stamp.name, kShownNameChars), 11.0f, kNameColour);
  hover_text(stamp.name);
  // The bin at the right end of the cell's row, never over the name.
  ImGui::SameLine(0.0f, 2.0f);
  const float bin_width = min_interact_size().x;
  // The bin is right-aligned in the cell unless the name reaches further. Were the cell 90 wide
  // from x 100 and the bin 24, it would start at 166, or at 170 if the name ended there. `row.y`
  // is set again because the cursor is still at the lowered height of the name.
  ImGui::SetCursorScreenPos(
      ImVec2(std::max(ImGui::GetCursorScreenPos().x, cell_left + kStampCellWidth - bin_width), row.y));
  ButtonStyle style;
  style.font_size = 11.0f;
  style.frame = false;
  const bool clicked = button(sym::kBin, ImVec2(0, 0), style).clicked;
  hover_text(tr("Stempel löschen"));
  if (clicked) push_action(actions, action::DeleteStamp{stamp.id});
}

// The group makes preview and name row one item, so that `SameLine` in the grid puts the next cell
// beside both. The IDs used inside are the same in every cell and rely on the index pushed by
// `stamp_grid`.
void stamp_cell(const StampRecord& stamp, const ThumbnailLook& look, ActionList& actions, bool& close_request,
                const TextLayouter& text) {
  ImGui::BeginGroup();
  const float left = ImGui::GetCursorScreenPos().x;
  const bool clicked = ImGui::InvisibleButton("##stamp_cell", ImVec2(kStampCellWidth, kStampCellHeight));
  const Response r = item_response(clicked);
  // The button has already taken up its room, so a cell scrolled out of sight skips the costly
  // preview without changing the grid's height.
  if (ImGui::IsItemVisible()) paint_preview(stamp, r, look, text);
  hover_text(format_named(tr("Stempel '{name}' einfügen"), {{"name", stamp.name}}));
  if (clicked) {
    // Inserting closes the panel, while deleting a stamp leaves it open.
    push_action(actions, action::InsertStamp{stamp.id});
    close_request = true;
  }
  stamp_name_row(stamp, left, actions);
  ImGui::EndGroup();
}

void stamp_grid(const UiState& ui, const ThumbnailLook& look, ActionList& actions, bool& close_request, const TextLayouter& text) {
  // Applies to the next window only, so it must stand right before `BeginChild`. The child grows
  // with its content up to 320 high and scrolls beyond that.
  ImGui::SetNextWindowSizeConstraints(ImVec2(64.0f, 64.0f), ImVec2(FLT_MAX, kGridMaxHeight));
  if (ImGui::BeginChild("##stamps_scroll", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGridSpacing, kGridSpacing));
    ImGui::PushID("##stamps_grid");
    for (size_t i = 0; i < ui.panels.stamps.size(); ++i) {
      // Three cells to a row: 0, 1 and 2 share the first, and 3 starts the second.
      if (i % 3 != 0) ImGui::SameLine();
      ImGui::PushID(static_cast<int>(i));
      stamp_cell(ui.panels.stamps[i], look, actions, close_request, text);
      ImGui::PopID();
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
  }
  // ImGui wants `EndChild` even when `BeginChild` returned false, hence its place outside the
  // condition.
  ImGui::EndChild();
}

}  // namespace

void stamps_panel(UiState& ui, const ThumbnailLook& look, ActionList& actions, bool& close_request, const TextLayouter& text) {
  TouchSpacing spacing;
  ImGui::Dummy(ImVec2(kPanelMinWidth, 0.0f));
  stamps_panel_header(close_request);
  space(6.0f);
  // Without a selection on the page there is nothing to save, so the row is left out; stamps can
  // still be inserted and deleted.
  if (ui.frame.selection_on_page.has_value()) {
    save_stamp_row(ui.panels.stamp_name, actions);
    space(6.0f);
  }
  if (ui.panels.stamps.empty()) {
    label(tr("Wähle Objekte mit dem Lasso aus und speichere sie als Stempel."), 12.0f, kHintColour);
  } else {
    stamp_grid(ui, look, actions, close_request, text);
  }
}

}  // namespace tavrin::ui
