/*
 * Draws one library entry either as a rename row or as a card, and turns clicks into queued
 * actions or changes of the UI state. Opening, deleting, restoring and showing the path go out as
 * actions, while starting a rename, a move or a share only sets state that is acted on elsewhere.
 * In the card the buttons are laid out first from the right, and the text gets the width that
 * remains. The rename state holds one notebook name, so starting a rename on another row replaces
 * it.
 */
#include "ui/notebook_rows.h"

#include <algorithm>
#include <cfloat>

#include "i18n/i18n.h"
#include "interface/library_view.h"
#include "base/text.h"
#include "ui/fonts.h"
#include "ui/row_card.h"
#include "ui/symbols.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kDetailGrey = rgb8(160, 160, 160);

void rename_row(UiState& ui, float width, const LibraryEntry& entry, ActionList& actions) {
  Row row(ImVec2(6.0f, 0.0f));
  row.next();
  const TextFieldResponse field = text_field("##rename", ui.library_view.rename_text, "", std::min(width - 80.0f, 260.0f), true);
  row.next();
  const bool ok = button(sym::kCheck).clicked;
  row.next();
  const bool cancel = button(sym::kClose).clicked;
  // Enter counts like the check button. A title of nothing but spaces pushes no action, yet still
  // ends the editing.
  if (ok || field.entered) {
    const std::string title(trim_unicode_space(ui.library_view.rename_text));
    if (!title.empty()) push_action(actions, action::RenameNotebook{entry.name, title});
    ui.library_view.renaming_notebook.reset();
  } else if (cancel) {
    ui.library_view.renaming_notebook.reset();
  }
}

}  // namespace

void notebook_row(UiState& ui, float width, const LibraryEntry& entry, bool active, ActionList& actions) {
  // Pushed for both forms of the row, so the early return for the rename row needs its own pop.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 0.0f));
  if (ui.library_view.renaming_notebook == entry.name) {
    rename_row(ui, width, entry, actions);
    ImGui::PopStyleVar();
    return;
  }
  CardStyle style;
  style.fill = active ? premul8(45, 80, 145, 200) : premul8(8, 8, 8, 8);
  style.outline = active ? premul8(78, 116, 180, 180) : premul8(16, 16, 16, 16);
  bool open_clicked = false;
  {
    Card card(width, style);
    const ImVec2 at = card.inner_min();
    const float right = at.x + card.inner_width();
    // The order in which buttons are added here is the order in which their clicks are read below;
    // change both together.
    std::vector<RowButton> buttons;
    // Shared through the connected account, or received from someone.
    const bool can_share = ui.windows.sync_view.account_label.has_value() || entry.shared_by.has_value();
    if (entry.damaged) {
      buttons.push_back({std::string(tr("🔄 Backup")), 13.0f, rgb8(100, 200, 255),
                         std::string(tr("Aus manifest.json.bak wiederherstellen"))});
      buttons.push_back({std::string(tr("📁 Ordner")), 13.0f, std::nullopt, std::string(tr("Pfad in Statusleiste anzeigen"))});
    } else {
      if (ui.library_view.library_entries.size() > 1) {
        buttons.push_back({sym::kBin, 16.0f, rgb8(255, 120, 120), std::string(tr("Notizbuch in Papierkorb verschieben"))});
      }
      buttons.push_back({"\U0001F4C2", 16.0f, std::nullopt, std::string(tr("In einen anderen Ordner verschieben"))});
      buttons.push_back({sym::kPencil, 16.0f, std::nullopt, std::string(tr("Titel umbenennen"))});
      if (can_share) buttons.push_back({"\U0001F465", 16.0f, std::nullopt, std::string(tr("Teilen"))});
    }
    const float row_h = row_button_height();
    // Lays the buttons out and records their clicks in the same vector; the returned x is where
    // the buttons begin and limits the text.
    const float left_end = right_aligned_buttons(buttons, right, at.y);
    if (entry.damaged) {
      if (buttons[0].clicked) push_action(actions, action::RestoreManifestBackup{entry.name});
      if (buttons[1].clicked) push_action(actions, action::ShowNotebookPath{entry.name});
    } else {
      // `i` follows the buttons that were really added. The bin exists only with more than one
      // entry, and the short circuit skips its increment otherwise: with one entry the folder
      // button is 0, the pencil 1 and sharing 2; with several they are 1, 2 and 3.
      size_t i = 0;
      if (ui.library_view.library_entries.size() > 1 && buttons[i++].clicked) push_action(actions, action::DeleteNotebook{entry.name});
      if (buttons[i++].clicked) ui.library_view.move_request = MoveRequest{MoveRequest::Kind::Notebook, entry.name};
      if (buttons[i++].clicked) {
        ui.library_view.renaming_notebook = entry.name;
        ui.library_view.rename_text = entry.title;
        }
      if (can_share && buttons[i].clicked) {
        ui.windows.share_target = entry.name;
      }
    }
    // The text block in the space left of the buttons, centred on the buttons' row. The detail
    // line wraps where the space is too narrow for it (a long owner name, a longer language),
    // and the row grows to hold it: nothing of it is cut off.
    const float text_w = std::max(left_end - 6.0f - at.x, 1.0f);
    const std::string detail = notebook_detail_line(entry, share_recipients(ui.windows.sync_view.overview, entry.name));
    const std::string shown_detail = drawable(detail);
    ImFont* detail_font = ui_font(11.0f);
    // The height of a single line is taken off the wrapped height, so only further lines enlarge
    // the block: one line gives 13 + 11 + 2 = 26 pixels, and a second adds its own height to that.
    const float one_line = detail_font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, "A").y;
    const float detail_h = detail_font->CalcTextSizeA(11.0f, FLT_MAX, text_w, shown_detail.c_str()).y;
    const float extra_lines_h = std::max(detail_h - one_line, 0.0f);
    const float block_h = 13.0f + 11.0f + 2.0f + extra_lines_h;
    const float height = std::max(row_h, block_h);
    const ImVec2 block(at.x, at.y + std::max((height - block_h) / 2.0f, 0.0f));
    ImGui::PushClipRect(ImVec2(at.x, at.y), ImVec2(at.x + text_w, at.y + height), true);
    ImGui::SetCursorScreenPos(block);
    {
      Row title_row(ImVec2(6.0f, 0.0f));
      title_row.next();
      strong_label(entry.title, 13.0f, kWhite);
      if (entry.damaged) {
        title_row.next();
        label(tr("⚠ Beschädigt"), 13.0f, rgb8(255, 100, 100));
      } else if (active) {
        title_row.next();
        label(tr("⚫ Aktiv"), 13.0f, rgb8(46, 204, 113));
      }
    }
    // Below the title: 13 pixels of text and the gap of 2 counted in `block_h`.
    ImGui::SetCursorScreenPos(ImVec2(block.x, block.y + 15.0f));
    // The wrap position is relative to the window, hence the cursor's x plus the width, not a
    // screen coordinate.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_w);
    label(detail, 11.0f, kDetailGrey);
    ImGui::PopTextWrapPos();
    ImGui::PopClipRect();
    // Covers the text only, so a click on one of the buttons does not also open the notebook.
    open_clicked = click_area("##open", at, ImVec2(text_w, height));
    // The parts above were placed by hand; this item starts again at the top left and gives the
    // layout the row's full size.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(card.inner_width(), height));
  }
  ImGui::PopStyleVar();
  // A click on the open notebook or on a damaged one does nothing; otherwise the library window
  // closes along with the request to open.
  if (open_clicked && !active && !entry.damaged) {
    push_action(actions, action::OpenNotebook{entry.name});
    ui.windows.library_open = false;
  }
}

}  // namespace tavrin::ui
