/*
 * Draws the page damage warning from a `PageLoadError` and reports the unlock button to the
 * caller. Heading and message come first in both cases; then the presence of a quarantine path
 * decides whether the body ends with an explanation or goes on to the path and the button. The
 * unlocking itself is left to the queued action.
 */
#include "ui/page_damage_dialog.h"

#include <string>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kGlyphRed = rgb8(255, 80, 80);
constexpr Rgba8 kMessageGrey = rgb8(200, 200, 200);
constexpr Rgba8 kQuarantineGrey = rgb8(220, 220, 220);
constexpr Rgba8 kExplanationGrey = rgb8(180, 180, 180);
constexpr Rgba8 kPathGold = rgb8(255, 215, 0);

// The path in the monospace face; it wraps like the labels around it.
void path_label(const std::string& path) {
  // A file path need not be valid UTF-8, so it is converted before it is drawn.
  const std::string t = drawable(utf8_lossy(path));
  ImGui::PushFont(ui_mono_font(11.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(kPathGold));
  // Drawn unformatted, so a percent sign in the path is not taken as a format specifier.
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace

void damage_dialog_header(const PageLoadError& damage) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label("⚠", ImGui::GetFontSize(), kGlyphRed);
  row.next();
  label(format_named(tr("Seite {id} konnte nicht fehlerfrei geladen werden!"), {{"id", damage.page_id}}), 15.0f,
        kWhite);
}

std::optional<Response> page_load_error_dialog(float width, const PageLoadError& damage, ActionList& actions) {
  TouchSpacing spacing;
  // The content is exactly `width` wide: this row holds it, the wrapping keeps it.
  ImGui::Dummy(ImVec2(width, 0.0f));
  // Window-relative: with the cursor at 8 and a width of 400, text wraps at 408. Each way out of
  // the function must pop this once.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  damage_dialog_header(damage);
  space(8.0f);
  label(format_named(tr("Fehlermeldung: {message}"), {{"message", damage.message}}), 12.0f, kMessageGrey);
  space(8.0f);
  if (!damage.quarantine_path) {
    // The file is still where the page's saves would go: it must not be overwritten from here.
    label(tr("Zugriffsfehler (I/O). Die Datei existiert, kann aber nicht gelesen werden.\nDie Seite bleibt "
             "schreibgeschützt, um ein Überschreiben zu verhindern."),
          12.0f, kMessageGrey);
    ImGui::PopTextWrapPos();
    return std::nullopt;
  }
  label(tr("Die beschädigte Originaldatei wurde in Quarantäne gesichert:"), 12.0f, kQuarantineGrey);
  space(4.0f);
  path_label(*damage.quarantine_path);
  space(10.0f);
  label(tr("Um Datenverlust zu verhindern, ist diese Seite schreibgeschützt.\nWenn Sie diese Seite bearbeiten "
           "möchten, können Sie den Schreibschutz aufheben."),
        11.5f, kExplanationGrey);
  space(12.0f);
  ImGui::PopTextWrapPos();
  ButtonStyle style;
  style.font_size = 12.5f;
  style.text_colour = kWhite;
  // Returned whether clicked or not, so the caller can tell an idle button from the case without
  // one.
  const Response unlock = button(tr("Als leere Seite bearbeiten (Schreibschutz aufheben)"), ImVec2(0, 0), style);
  if (unlock.clicked) actions.push_back(action::UnlockDamagedPage{damage.page_id});
  return unlock;
}

}  // namespace tavrin::ui
