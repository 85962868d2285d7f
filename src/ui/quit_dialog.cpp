/*
 * Draws two window bodies for quitting: the warning about unsaved changes and the message after an
 * emergency export. `quit_unsaved_dialog` stacks the header, the error list and the button row in
 * a fixed content width. Nothing is saved or ended here: clicks become actions, except for cancel,
 * which sets the caller's `close_request`. The raw button responses are returned as well.
 */
#include "ui/quit_dialog.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kGlyphRed = rgb8(255, 80, 80);
constexpr Rgba8 kHeadingRed = rgb8(255, 100, 100);
constexpr Rgba8 kMessagePink = rgb8(255, 180, 180);
constexpr Rgba8 kListFill = premul8(0, 0, 0, 100);
constexpr float kListMargin = 8.0f;
constexpr float kListRadius = 6.0f;
constexpr float kButtonFont = 14.0f;
constexpr Rgba8 kPathGold = rgb8(255, 215, 0);
constexpr Rgba8 kDoneGreen = rgb8(120, 220, 120);

// The width `button` gives a label: its text and margins, at least the touch minimum.
float button_width(std::string_view text) {
  const std::string t = drawable(text);
  // Measured in the font the buttons are drawn with; another size here would make the line breaks
  // in `quit_unsaved_buttons` wrong.
  ImGui::PushFont(ui_font(kButtonFont));
  const float w = ImGui::CalcTextSize(t.data(), t.data() + t.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  ImGui::PopFont();
  return std::max(w, min_interact_size().x);
}

}  // namespace

void quit_dialog_header() {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label("⚠", ImGui::GetFontSize(), kGlyphRed);
  row.next();
  label(tr("Fehler beim Beenden"), 16.0f, kHeadingRed);
}

void quit_error_list(float width, const AutosaveError& error) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The fill goes behind the labels, whose height is known only once they are laid out.
  ImDrawListSplitter layers;
  layers.Split(dl, 2);
  // The labels go to channel 1 and the fill later to channel 0; the merge puts channel 0 first, so
  // the text ends up on top.
  layers.SetCurrentChannel(dl, 1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(top.x + kListMargin, top.y + kListMargin));
  // The group makes all labels count as one item, whose rectangle gives the height of the list
  // after `EndGroup`.
  ImGui::BeginGroup();
  // The minimum of 1 keeps the wrap position to the right of the text's start when the width is 16
  // or less and the margins use it up.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width - 2.0f * kListMargin, 1.0f));
  // Every retry of a page that keeps failing adds its text again: each text is shown once.
  std::vector<const std::string*> shown;
  for (const std::string& message : error.messages) {
    // Compares the contents, not the pointers: the messages A, B, A are shown as A, B. The
    // pointers stay valid because `error` is not changed during the loop.
    if (std::any_of(shown.begin(), shown.end(), [&](const std::string* s) { return *s == message; })) continue;
    shown.push_back(&message);
    label(message, 11.5f, kMessagePink);
  }
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const ImVec2 bottom(top.x + width, ImGui::GetItemRectMax().y + kListMargin);
  layers.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(top, bottom, im_colour(kListFill), kListRadius);
  layers.Merge(dl);
  // Goes back to the corner and claims the whole frame as one item, so that what follows starts
  // below the fill with its bottom margin, not directly below the last label.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(width, bottom.y - top.y));
}

QuitButtons quit_unsaved_buttons(float width, bool& close_request, ActionList& actions) {
  // The order is fixed by `QuitButtons`: the checks below and the red colour of index 3 go by
  // position.
  const std::string texts[4] = {std::string(tr("Abbrechen")), std::string(tr("Wiederholen")),
                                std::string(tr("Notfall-Export")), std::string(tr("Trotzdem beenden"))};
  QuitButtons out;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float left = ImGui::GetCursorScreenPos().x;
  float x = left;  // where the next button starts on the current line
  for (size_t i = 0; i < 4; ++i) {
    const float w = button_width(texts[i]);
    if (i > 0) {
      // With a width of 300, a gap of 8 and the last button ending at 180, a button of 110 ends at
      // 298 and stays on the line; one of 120 would end at 308 and wraps. The extra 0.5 absorbs
      // rounding.
      if (x + spacing + w <= left + width + 0.5f) {
        ImGui::SameLine(0.0f, spacing);
        x += spacing;
      } else {
        // Without `SameLine` the toolkit starts a new line by itself, so only the calculated
        // position has to be reset.
        x = left;
      }
    }
    ButtonStyle style;
    style.font_size = kButtonFont;
    if (i == 3) style.text_colour = kHeadingRed;
    out[i] = button(texts[i], ImVec2(0, 0), style);
    // Taken from the button as drawn, so that differences from the estimated width do not add up
    // along the line.
    x = out[i].max.x;
  }
  if (out[0].clicked) close_request = true;
  if (out[1].clicked) actions.push_back(action::RetryQuit{});
  if (out[2].clicked) actions.push_back(action::EmergencyExport{});
  if (out[3].clicked) actions.push_back(action::ForceQuit{});
  return out;
}

QuitButtons quit_unsaved_dialog(float width, const AutosaveError& error, bool& close_request, ActionList& actions) {
  // Lives until the function returns, so the buttons are measured and drawn under the same style.
  TouchSpacing spacing;
  // The content is exactly `width` wide: the row below holds it, the wrapping keeps it.
  ImGui::Dummy(ImVec2(width, 0.0f));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  quit_dialog_header();
  space(8.0f);
  label(tr("Ungespeicherte Änderungen konnten nicht gesichert werden:"), 13.0f, kWhite);
  space(6.0f);
  quit_error_list(width, error);
  space(8.0f);
  label(tr("Trotzdem beenden?"), 13.0f, kWhite);
  space(12.0f);
  ImGui::PopTextWrapPos();
  return quit_unsaved_buttons(width, close_request, actions);
}

Response emergency_export_done_dialog(float width, const std::filesystem::path& dir, size_t files,
                                      ActionList& actions) {
  TouchSpacing spacing;
  ImGui::Dummy(ImVec2(width, 0.0f));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  label(tr("✔ Notfall-Export gespeichert"), 16.0f, kDoneGreen);
  space(8.0f);
  label(format_named(tr("Wiederherstellungskopien der ungespeicherten Seiten ({count} Dateien) in:"),
                     {{"count", uint64_t{files}}}),
        13.0f, kWhite);
  space(6.0f);
  // A file name need not be valid UTF-8, so the path is converted for display only.
  const std::string path = drawable(utf8_lossy(dir.native()));
  ImGui::PushFont(ui_mono_font(12.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(kPathGold));
  // Prints the text as it is, so a percent sign in the path is not read as a format.
  ImGui::TextUnformatted(path.data(), path.data() + path.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  space(8.0f);
  label(tr("Sie sind nicht im Notizbuch gespeichert; der nächste Start nennt sie wieder."), 12.0f, kWhite);
  space(12.0f);
  ImGui::PopTextWrapPos();
  ButtonStyle style;
  style.font_size = kButtonFont;
  const Response end = button(tr("Beenden"), ImVec2(0, 0), style);
  if (end.clicked) actions.push_back(action::EndAfterEmergencyExport{});
  return end;
}

}  // namespace tavrin::ui
