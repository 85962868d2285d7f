/*
 * Draws the browser from its current state and gathers the frame's clicks in a FileBrowserResult.
 * Shortcuts and folder rows fill `open_dir`, the arrow sets `go_up`, and a file row or the storage
 * button fills `chosen`. The browser's folder and entries stay unchanged while drawing, so the
 * references into them hold until the return.
 */
#include "ui/file_browser_body.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {

float file_browser_list_height(float screen_height) {
  // The limits take over at 490 and 750: a height of 400 gives 160, 600 gives 270 and 900 gives
  // 420.
  return std::min(420.0f, std::max(160.0f, screen_height - 330.0f));
}

FileBrowserResult file_browser_body(float width, const FileBrowserTexts& texts, UiState& ui) {
  FileBrowserResult result;
  const FileBrowser& browser = *ui.windows.file_browser;
  // An item without height that keeps the content at least `width` wide, however short the texts
  // are.
  ImGui::Dummy(ImVec2(width, 0.0f));
  if (panel_header(tr(texts.button))) result.close = true;

  // Shortcut folders, read afresh so that a change of the user's folders shows at once.
  {
    const std::vector<UserDirShortcut> shortcuts = user_dir_shortcuts();
    WrapRow row(ImGui::GetStyle().ItemSpacing);
    for (size_t i = 0; i < shortcuts.size(); ++i) {
      const std::string text = drawable(tr(shortcuts[i].label));
      // The row needs the button's width before it is drawn to decide on wrapping: the text plus
      // padding on both sides, so 60 with a padding of 8 gives 76.
      row.next(ImGui::CalcTextSize(text.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x);
      ImGui::PushID(static_cast<int>(i));
      if (selectable_button(text, same_folder(browser.dir, shortcuts[i].path)).clicked) {
        result.open_dir = shortcuts[i].path;
      }
      ImGui::PopID();
    }
  }
  space(4.0f);

  {
    Row row(ImGui::GetStyle().ItemSpacing);
    row.next();
    const bool has_parent = parent_directory(browser.dir).has_value();
    ButtonStyle style;
    style.enabled = has_parent;
    if (button("⏶", ImVec2(0, 0), style).clicked) result.go_up = true;
    if (has_parent) hover_text(tr("Übergeordneter Ordner"));
    row.next();
    ImGui::AlignTextToFramePadding();
    // A path on Linux is plain bytes and need not be valid UTF-8, hence the conversion before
    // drawing.
    label(utf8_lossy(browser.dir.string()), 14.0f, rgb8(190, 190, 190));
  }
  if (browser.message) label(*browser.message, 14.0f, rgb8(255, 120, 120));

  if (browser.mode == FileBrowserMode::StorageLocation) {
    ButtonStyle style;
    style.exact_size = true;
    if (button(tr("✔  Diesen Ordner wählen"), ImVec2(ImGui::GetContentRegionAvail().x, 30.0f), style).clicked) {
      // Here `chosen` holds a folder, while a listing row puts a file there.
      result.chosen = browser.dir;
    }
  }
  space(4.0f);

  const float list_h = file_browser_list_height(ImGui::GetMainViewport()->WorkSize.y);
  // Few entries shrink the list, many scroll: with a spacing of 4, five rows need 190 and get 198,
  // while twenty need 760 and are cut to `list_h`.
  const float rows_h = browser.entries.empty() ? ImGui::GetTextLineHeightWithSpacing()
                                               : static_cast<float>(browser.entries.size()) * (34.0f + ImGui::GetStyle().ItemSpacing.y);
  ImGui::BeginChild("##file_browser_listing", ImVec2(ImGui::GetContentRegionAvail().x, std::min(list_h, rows_h + 8.0f)));
  if (browser.entries.empty()) {
    label(tr(texts.empty), 14.0f, rgb8(150, 150, 150));
  } else {
    for (size_t i = 0; i < browser.entries.size(); ++i) {
      const BrowserEntry& e = browser.entries[i];
      const std::string text = (e.is_dir ? std::string("📁") : std::string(texts.icon)) + "  " + e.name;
      ButtonStyle style;
      style.frame = false;
      // The index keeps rows with equal texts apart as separate buttons.
      ImGui::PushID(static_cast<int>(i));
      if (button(text, ImVec2(ImGui::GetContentRegionAvail().x, 34.0f), style).clicked) {
        if (e.is_dir) {
          result.open_dir = e.path;
        } else {
          result.chosen = e.path;
        }
      }
      ImGui::PopID();
    }
  }
  // Must run whatever BeginChild returned, or the toolkit's window stack is left unbalanced.
  ImGui::EndChild();

  space(6.0f);
  // The wrap position is an x within the window, not a width, so the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  label(tr(texts.hint), 11.5f, rgb8(150, 150, 150));
  ImGui::PopTextWrapPos();
  return result;
}

}  // namespace tavrin::ui
