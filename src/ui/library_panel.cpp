/*
 * Draws the library window's body from `ui.library_view` and turns clicks into state changes or
 * queued actions. library_panel settles which folder is shown and passes that one value to the
 * breadcrumbs, the creation row and the contents, so they agree within a frame even when a click
 * picks another folder. Renaming, confirming a deletion and moving are modes kept in optional
 * fields of the view state: a click sets the field, and the next frame draws the matching row or
 * dialog instead. Creating, renaming, deleting and restoring are only pushed as actions here; the
 * lists are not edited.
 */
#include "ui/library_panel.h"

#include <algorithm>
#include <cfloat>

#include "base/text.h"
#include "i18n/i18n.h"
#include "interface/library_view.h"
#include "storage/library_folders.h"
#include "ui/move_dialog.h"
#include "ui/notebook_rows.h"
#include "ui/row_card.h"
#include "ui/symbols.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

constexpr const char* kOpenFolder = "\U0001F4C2";  // 📂

// Also ends a started rename or delete confirmation, since both belong to a folder row of the list
// being left.
void choose_folder(UiState& ui, std::string path) {
  ui.library_view.library_folder = std::move(path);
  ui.library_view.renaming_folder.reset();
  ui.library_view.confirm_delete_folder.reset();
}

// Draws the path to the shown folder as buttons. An empty path is the top level, which the first
// button selects. A click is remembered and applied once the whole row is drawn.
void breadcrumbs(UiState& ui, const std::string& shown) {
  WrapRow row(ImVec2(4.0f, 4.0f));
  std::optional<std::string> chosen;
  const std::string all(tr("📚 Alle"));
  row.next(button_width(all, 13.0f));
  if (selectable_button(all, shown.empty(), ImVec2(0.0f, 0.0f), 13.0f).clicked) chosen = "";
  for (const Breadcrumb& crumb : folder_breadcrumbs(shown)) {
    // The separator claims its own 10 pixels from the wrapping row, so it takes part in line
    // breaks like the buttons.
    row.next(10.0f);
    label("\u203A", 13.0f, rgb8(140, 140, 140));
    row.next(button_width(crumb.name, 13.0f));
    // The full path is the ID, so two folders of the same name on one path remain separate
    // buttons.
    ImGui::PushID(crumb.path.c_str());
    if (selectable_button(crumb.name, crumb.path == shown, ImVec2(0.0f, 0.0f), 13.0f).clicked) chosen = crumb.path;
    ImGui::PopID();
  }
  if (chosen) choose_folder(ui, std::move(*chosen));
}

// Enter in the field counts as the notebook button; a folder needs its own button. A name that is
// blank after trimming creates nothing and leaves the field as typed.
void new_item_row(UiState& ui, const std::string& shown, ActionList& actions) {
  WrapRow row(ImGui::GetStyle().ItemSpacing);
  const float field_w = std::min(ImGui::GetContentRegionAvail().x, 190.0f);
  row.next(field_w);
  const TextFieldResponse field = text_field("##new_item", ui.library_view.new_item_name, tr("Name …"), field_w);
  const std::string notebook(tr("➕ Notizbuch"));
  ButtonStyle strong;
  strong.strong = true;
  row.next(button_width(notebook, 14.0f, true));
  const bool create_notebook = button(notebook, ImVec2(0.0f, 0.0f), strong).clicked;
  hover_text(tr("Neues Notizbuch in diesem Ordner anlegen und öffnen"));
  const std::string folder(tr("📁 Ordner"));
  row.next(button_width(folder, 14.0f, true));
  const bool create_folder = button(folder, ImVec2(0.0f, 0.0f), strong).clicked;
  hover_text(tr("Neuen Ordner hier anlegen (z. B. Semester oder Fach)"));

  // Copied into its own string, because the field's buffer is cleared below.
  const std::string name(trim_unicode_space(ui.library_view.new_item_name));
  if (name.empty()) return;
  if (create_notebook || field.entered) {
    // The two actions take their arguments in opposite order: the notebook has its name before the
    // parent folder, the folder has the parent first.
    push_action(actions, action::CreateNotebook{name, shown, static_cast<Layout>(ui.library_view.new_notebook_layout)});
    ui.library_view.new_item_name.clear();
  } else if (create_folder) {
    push_action(actions, action::CreateFolder{shown, name});
    ui.library_view.new_item_name.clear();
  }
}

// Stands in for the folder's row while it is being renamed. folder_row filled `rename_text` with
// the old name when the pencil was clicked. Both ways out reset `renaming_folder`, which brings
// the normal row back in the next frame.
void folder_rename_row(UiState& ui, const std::string& path, ActionList& actions) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  const TextFieldResponse field = text_field("##rename", ui.library_view.rename_text, "", 260.0f, true);
  row.next();
  const bool ok = button(sym::kCheck).clicked;
  row.next();
  const bool cancel = button(sym::kClose).clicked;
  if (ok || field.entered) {
    // Also an empty name: the operation refuses it with its own message.
    push_action(actions, action::RenameFolder{path, std::string(trim_unicode_space(ui.library_view.rename_text))});
    ui.library_view.renaming_folder.reset();
  } else if (cancel) {
    ui.library_view.renaming_folder.reset();
  }
}

// Stands in for the folder's row until one of its buttons is clicked. Both clear the pending
// confirmation, but only the first pushes the deletion.
void folder_delete_confirmation(UiState& ui, float width, const std::string& path, ActionList& actions) {
  CardStyle style;
  style.fill = premul8(27, 8, 7, 40);
  style.outline_width = 0.0f;
  Card card(width, style);
  // The wrap position is relative to the window while the card reports screen coordinates: with
  // the window at x 100 and the card's inside running from 112 to 412, text wraps at 312.
  ImGui::PushTextWrapPos(card.inner_min().x + card.inner_width() - ImGui::GetWindowPos().x);
  ImGui::TextUnformatted(
      format_named(tr("Ordner „{name}“ löschen? Seine Notizbücher und Unterordner rücken eine Ebene nach oben, gelöscht "
                      "wird kein Notizbuch."),
                   {{"name", std::string(folder_name(path))}})
          .c_str());
  ImGui::PopTextWrapPos();
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ButtonStyle white;
  white.text_colour = kWhite;
  if (button(tr("Ordner löschen"), ImVec2(0.0f, 0.0f), white).clicked) {
    push_action(actions, action::DeleteFolder{path});
    ui.library_view.confirm_delete_folder.reset();
  }
  row.next();
  if (button(tr("Abbrechen")).clicked) ui.library_view.confirm_delete_folder.reset();
}

// Draws a folder in one of three forms: rename field, delete confirmation or normal card. The
// modes are compared by full path, so a folder of the same name elsewhere is not affected.
void folder_row(UiState& ui, float width, const std::string& path, ActionList& actions) {
  if (ui.library_view.renaming_folder == path) {
    folder_rename_row(ui, path, actions);
    return;
  }
  if (ui.library_view.confirm_delete_folder == path) {
    folder_delete_confirmation(ui, width, path, actions);
    return;
  }
  const std::string name(folder_name(path));
  CardStyle style;
  style.fill = premul8(8, 8, 8, 8);
  style.outline = premul8(16, 16, 16, 16);
  bool open = false;
  {
    Card card(width, style);
    const ImVec2 at = card.inner_min();
    // The clicks below are read by index, so the order bin, move, pencil must match them.
    std::vector<RowButton> buttons{
        {sym::kBin, 16.0f, rgb8(255, 120, 120), std::string(tr("Ordner löschen (die Notizbücher bleiben erhalten)"))},
        {kOpenFolder, 16.0f, std::nullopt, std::string(tr("Ordner samt Inhalt in einen anderen Ordner verschieben"))},
        {sym::kPencil, 16.0f, std::nullopt, std::string(tr("Ordner umbenennen"))},
    };
    const float row_h = row_button_height();
    const float left_end = right_aligned_buttons(buttons, at.x + card.inner_width(), at.y);
    if (buttons[0].clicked) ui.library_view.confirm_delete_folder = path;
    if (buttons[1].clicked) ui.library_view.move_request = MoveRequest{MoveRequest::Kind::Folder, path};
    if (buttons[2].clicked) {
      ui.library_view.renaming_folder = path;
      ui.library_view.rename_text = name;
    }
    // The text ends 6 pixels before the leftmost button; the lower bound of 1 keeps the clip and
    // click areas from collapsing in a narrow card.
    const float text_w = std::max(left_end - 6.0f - at.x, 1.0f);
    // Two lines of 13 and 11 pixels with a gap of 2 make 26, centred in the row: a row of 30
    // starts them 2 pixels down. The second line's offset of 15 below is the first line plus the
    // gap, so these numbers change together.
    const float block_h = 13.0f + 11.0f + 2.0f;
    const ImVec2 block(at.x, at.y + std::max((row_h - block_h) / 2.0f, 0.0f));
    ImGui::PushClipRect(at, ImVec2(at.x + text_w, at.y + row_h), true);
    ImGui::SetCursorScreenPos(block);
    strong_label(std::string(sym::kFolder) + " " + name, 13.0f, kWhite);
    ImGui::SetCursorScreenPos(ImVec2(block.x, block.y + 15.0f));
    label(notebook_count_text(folder_notebook_count(ui.library_view.library, ui.library_view.library_entries, path)), 11.0f,
          rgb8(160, 160, 160));
    ImGui::PopClipRect();
    // Covers just the text part, so a click on one of the buttons does not also open the folder.
    open = click_area("##open", at, ImVec2(text_w, row_h));
    // The pieces above were placed at absolute positions, so the cursor returns to the start and
    // one dummy item claims the full row for the layout.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(card.inner_width(), row_h));
  }
  if (open) ui.library_view.library_folder = path;
}

// Lists the subfolders, then the notebooks, in a child that grows with its content up to 340
// pixels and scrolls beyond that.
void library_contents(UiState& ui, float width, const std::string& shown, ActionList& actions) {
  const std::vector<std::string> folders = child_folders(ui.library_view.library, shown);
  const std::vector<const LibraryEntry*> notebooks = notebooks_in_folder(ui.library_view.library, ui.library_view.library_entries, shown);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 340.0f));
  ImGui::BeginChild("library_contents", ImVec2(width, 0.0f), ImGuiChildFlags_AutoResizeY);
  // Measured inside the child, so that a scrollbar's width is already taken off.
  const float row_w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  for (const std::string& path : folders) {
    // The prefixes keep the IDs of a folder and a notebook with the same name apart.
    ImGui::PushID(("folder:" + path).c_str());
    folder_row(ui, row_w, path, actions);
    ImGui::PopID();
    space(4.0f);
  }
  for (const LibraryEntry* entry : notebooks) {
    ImGui::PushID(("notebook:" + entry->name).c_str());
    // The entry is copied: an action pushed by the row may not change the list, but the row
    // must not hold a reference into it while it edits the state either.
    const LibraryEntry e = *entry;
    notebook_row(ui, row_w, e, e.name == ui.library_view.active_notebook, actions);
    ImGui::PopID();
    space(4.0f);
  }
  if (folders.empty() && notebooks.empty()) label(tr("Dieser Ordner ist leer."), 14.0f, rgb8(150, 150, 150));
  ImGui::EndChild();
}

// Shown as long as `last_deleted_notebook` is set. The undo button only queues the restore and
// leaves that field alone.
void deleted_notice(UiState& ui, ActionList& actions) {
  if (!ui.library_view.last_deleted_notebook) return;
  space(4.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label(format_named(tr("'{title}' gelöscht"), {{"title", ui.library_view.last_deleted_notebook->title}}), 11.0f,
        rgb8(255, 180, 100));
  row.next();
  ButtonStyle style;
  style.font_size = 13.0f;
  style.text_colour = rgb8(100, 200, 255);
  if (button(tr("↩ Rückgängig"), ImVec2(0.0f, 0.0f), style).clicked) push_action(actions, action::RestoreNotebook{});
}

}  // namespace

bool layout_choice(bool show_paged, bool switch_allowed, bool is_endless, uint8_t& layout) {
  struct Choice {
    const char* text;
    uint8_t value;
    const char* tip;
    bool enabled;
  };
  // Locks the way out of or into the endless form when switching is not allowed: an endless
  // notebook then offers only the endless entry, any other only the paged ones. Moving between
  // fixed and continuous pages stays possible.
  const bool pages_enabled = switch_allowed || !is_endless;
  const Choice choices[] = {
      {"📄 Feste Seiten", 0, "Seite für Seite blättern", pages_enabled},
      {"📜 Durchgehend", 1,
       "Seiten hängen untereinander, Mausrad und Finger scrollen (Strg+Mausrad zoomt); wer unten auf der letzten Seite "
       "schreibt, bekommt automatisch eine neue Seite.",
       pages_enabled},
      {"♾ Endlos", 2,
       "Eine Fläche ohne Rand: in alle Richtungen schreiben, verschieben und zoomen. Wechsel nur bei einer einzigen Seite "
       "ohne PDF bzw. zurück, solange alles im Startausschnitt liegt.",
       switch_allowed || is_endless},
  };
  bool changed = false;
  WrapRow row(ImGui::GetStyle().ItemSpacing);
  for (const Choice& c : choices) {
    if (c.value == 0 && !show_paged) continue;
    const std::string text(tr(c.text));
    row.next(button_width(text, 14.0f));
    // Picking the layout already in use is no change, so callers do not act on a mere repeat
    // click.
    if (selectable_button(text, layout == c.value, ImVec2(0.0f, 0.0f), 14.0f, c.enabled).clicked && c.enabled &&
        layout != c.value) {
      layout = c.value;
      changed = true;
    }
    hover_text(tr(c.tip));
  }
  return changed;
}

void library_panel(UiState& ui, float width, ActionList& actions) {
  // An item of no height that gives the window's content at least the wanted width.
  ImGui::Dummy(ImVec2(width, 0.0f));
  if (panel_header(tr("📚 Notizbücher"))) ui.windows.library_open = false;
  // The resolved folder is written back, so the state and the display name the same one.
  ui.library_view.library_folder = shown_library_folder(ui.library_view.library, ui.library_view.library_folder);
  // A copy, not a reference: the breadcrumbs may assign `library_folder` while the rest of this
  // frame still draws the old folder.
  const std::string shown = ui.library_view.library_folder;
  breadcrumbs(ui, shown);
  space(6.0f);
  new_item_row(ui, shown, actions);
  ImGui::AlignTextToFramePadding();
  label(tr("Seiten:"), 14.0f, kWhite);
  ImGui::SameLine();
  (void)layout_choice(false, true, ui.library_view.new_notebook_layout == 2, ui.library_view.new_notebook_layout);
  space(8.0f);
  ImGui::Separator();
  space(6.0f);
  // The dialog takes the place of the list and the deletion notice. A move button clicked in the
  // list sets the request after this test, so the dialog appears one frame later.
  if (ui.library_view.move_request) {
    move_dialog(ui, actions);
    return;
  }
  library_contents(ui, width, shown, actions);
  deleted_notice(ui, actions);
}

}  // namespace tavrin::ui
