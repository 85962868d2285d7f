/*
 * Draws the update panel anew each frame from a read-only Updater. Clicks do not act here: they
 * become entries in the action list, and the only things edited in place are the open flag and the
 * two input texts in ui.windows. update_centre lays out the fixed parts from top to bottom, and
 * state_section picks one view by the type the updater's state variant holds. A Flatpak install
 * leaves early, so the check, the state views and the server form are out of its reach.
 */
#include "ui/update_centre.h"

#include <algorithm>

#include "base/text.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/release_view.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "update/version.h"

namespace tavrin::ui {

namespace {

constexpr Rgba8 kGreen = rgb8(46, 204, 113);
constexpr Rgba8 kRed = rgb8(231, 76, 60);
constexpr Rgba8 kNoUpdateKeyColour = rgb8(241, 196, 15);

// The switch has no default, so a compiler with switch warnings on points here when a kind is
// added.
std::string kind_label(InstallKind::Kind kind) {
  switch (kind) {
    case InstallKind::Kind::AppImage: return std::string(tr("AppImage (Portabel)"));
    case InstallKind::Kind::SystemPackage: return std::string(tr("System-Paket (.deb)"));
    case InstallKind::Kind::Local: return std::string(tr("Entwicklung / Lokal"));
    case InstallKind::Kind::Flatpak: return "Flatpak";
  }
  // Reached only by a value outside the listed kinds; version_row then shows an empty pair of
  // brackets.
  return {};
}

// Row::next() comes before each item: the first call only marks the row as begun, the later ones
// keep the next label on the same line.
void version_row(InstallKind::Kind kind) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label(tr("Aktuelle Version:"), ImGui::GetFontSize(), rgb8(180, 180, 180));
  row.next();
  strong_label("v" + std::string(kProgramVersion), ImGui::GetFontSize(), kWhite);
  row.next();
  label("(" + kind_label(kind) + ")", ImGui::GetFontSize(), rgb8(150, 150, 150));
}

void server_row(const UpdateServerSettings& s) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label(tr("Server:"), ImGui::GetFontSize(), rgb8(180, 180, 180));
  row.next();
  label(s.server + "/" + s.owner + "/" + s.repo, ImGui::GetFontSize(), rgb8(210, 210, 210));
}

// Mark and text are two labels because the mark is drawn in the regular font and the text in the
// bold one.
void green_row(const std::string& text) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  label("✔", ImGui::GetFontSize(), kGreen);
  row.next();
  strong_label(text, ImGui::GetFontSize(), kGreen);
}

// `installs` decides only about the install button; the file name, its path and the folder button
// are shown either way.
void update_ready_view(const update_state::Ready& ready, InstallKind::Kind kind, bool installs, ActionList& actions) {
  green_row(format_named(tr("'{name}' erfolgreich heruntergeladen!"), {{"name", ready.asset_name}}));
  space(4.0f);
  label(format_named(tr("Gespeichert in: {path}"), {{"path", ready.path}}), 11.0f, rgb8(170, 170, 170));
  space(8.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  if (installs) {
    ButtonStyle install_style;
    install_style.strong = true;
    // The label goes through tr() here, so the literals in install_button_label serve as
    // translation keys and must match the catalogue.
    if (button(tr(install_button_label(kind)), {0, 0}, install_style).clicked) {
      actions.push_back(action::ApplyUpdate{ready.path.string()});
    }
    // Called only after an install button. Without one, the folder button is the first item of the
    // row and the next() above has already served it.
    row.next();
  }
  // A bare file name has no parent path, so the click then pushes nothing. For /tmp/a.deb the
  // action carries /tmp.
  if (button(tr("📂 Ordner öffnen")).clicked && ready.path.has_parent_path()) {
    actions.push_back(action::OpenUrl{utf8_lossy(ready.path.parent_path().string())});
  }
}

void update_error_view(const update_state::Error& error, float width) {
  {
    // The block ends the row, and with it the pushed item spacing, before the message is laid out
    // below.
    Row row(ImGui::GetStyle().ItemSpacing);
    row.next();
    label("⚠", ImGui::GetFontSize(), kRed);
    row.next();
    // A download that failed or was refused is not a failed check.
    strong_label(error.download ? tr("Update nicht heruntergeladen:") : tr("Abfrage fehlgeschlagen:"), ImGui::GetFontSize(),
                 kRed);
  }
  space(4.0f);
  // wrapped_label takes no size and draws in the current font, so the size is set by pushing a
  // font around the call.
  ImGui::PushFont(ui_font(11.5f));
  wrapped_label(error.message, width, rgb8(190, 190, 190));
  ImGui::PopFont();
  space(4.0f);
  ImGui::PushFont(ui_font(11.0f));
  // Shown under both headings, after a failed download as well as after a failed check.
  wrapped_label(tr("Hinweis: Falls das Repository privat ist, unten ein Personal Access Token eintragen."), width,
                rgb8(140, 140, 140));
  ImGui::PopFont();
}

// Turns the state variant into exactly one view. The branches must be `if constexpr` because each
// reads fields that its own state type has. The last branch takes what is left, the error; a new
// state type without a branch of its own would land there and fail to compile unless it converts
// to Error.
void state_section(const Updater& updater, float width, ActionList& actions) {
  const InstallKind::Kind kind = updater.install_kind.kind;
  // Worked out once and handed to both the release view and the ready view, so the two agree on
  // whether installing is offered.
  const bool installs = installs_updates(updater.settings);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, update_state::Idle>) {
          wrapped_label(tr("Klicke auf 'Nach Updates suchen', um die neuesten Releases vom Gitea-Server abzufragen."),
                        width, rgb8(170, 170, 170));
        } else if constexpr (std::is_same_v<S, update_state::Checking>) {
          Row row(ImGui::GetStyle().ItemSpacing);
          row.next();
          // Half the minimum control height as radius makes the spinner as tall as a control.
          spinner(min_interact_size().y / 2.0f, kWhite);
          row.next();
          label(tr("Prüfe Gitea-Releases..."), ImGui::GetFontSize(), kWhite);
        } else if constexpr (std::is_same_v<S, update_state::Available>) {
          release_notes_view(s.release, kind, installs, width, actions);
        } else if constexpr (std::is_same_v<S, update_state::UpToDate>) {
          green_row(format_named(tr("tavrin ist auf dem neuesten Stand (v{version})."), {{"version", s.version}}));
        } else if constexpr (std::is_same_v<S, update_state::Installing>) {
          strong_label(format_named(tr("Lade '{name}' herunter..."), {{"name", s.asset_name}}), ImGui::GetFontSize(),
                       kWhite);
          space(6.0f);
          // The clamp keeps a fraction outside 0 to 1 from reaching the bar. The empty overlay
          // text stops ImGui from printing its own percentage, which it does for a null one.
          ImGui::ProgressBar(std::clamp(s.fraction, 0.0f, 1.0f), ImVec2(width, 0.0f), "");
        } else if constexpr (std::is_same_v<S, update_state::Ready>) {
          update_ready_view(s, kind, installs, actions);
        } else {
          update_error_view(s, width);
        }
      },
      updater.state);
}

// Typing changes only the texts in ui.windows; the settings travel as one action when the save
// button is clicked. The results of the fields are dropped on purpose, as saving does not depend
// on them.
void update_server_settings(UiState& ui, ActionList& actions) {
  // Fills the panel up to 380 pixels: 300 available gives 300, 500 gives 380.
  const float field = std::min(ImGui::GetContentRegionAvail().x, 380.0f);
  space(4.0f);
  label(tr("Gitea Server-URL:"), 11.0f, kWhite);
  (void)text_field("##update_server", ui.windows.update_server_input, "", field);
  space(4.0f);
  label(tr("Personal Access Token (optional für private Repos):"), 11.0f, kWhite);
  (void)password_field("##update_token", ui.windows.update_token_input, field);
  space(6.0f);
  ButtonStyle style;
  style.font_size = 11.5f;
  if (button(tr("💾 Einstellungen speichern"), {0, 0}, style).clicked) {
    std::string server(trim_unicode_space(utf8_lossy(ui.windows.update_server_input)));
    // A token that is blank after trimming is sent as nullopt, not as an empty string: "  "
    // becomes no token, " abc " becomes "abc". The server text has no such case and is sent even
    // when empty.
    std::string token(trim_unicode_space(utf8_lossy(ui.windows.update_token_input)));
    actions.push_back(action::SaveUpdateServerSettings{
        server, token.empty() ? std::nullopt : std::optional<std::string>(token)});
  }
}

}  // namespace

// The views point at string literals, so they stay valid after the call. The text is untranslated;
// the caller passes it to tr().
std::string_view install_button_label(InstallKind::Kind kind) {
  switch (kind) {
    // The new AppImage is put in place and runs from the next start; nothing is started now.
    case InstallKind::Kind::AppImage: return "🚀 AppImage aktualisieren";
    case InstallKind::Kind::SystemPackage: return "📦 Paket mit Software-Center öffnen / installieren";
    // Covers Local and Flatpak, though update_centre returns before a Flatpak install could show
    // this button.
    default: return "📂 Im Dateimanager anzeigen";
  }
}

void update_centre(float width, UiState& ui, const Updater& updater, ActionList& actions) {
  TouchSpacing spacing;
  // An item without height but of full width keeps the content at least `width` wide, whichever
  // state view follows.
  ImGui::Dummy(ImVec2(width, 0.0f));
  // Only clears the flag; the rest of the panel is still drawn in this frame.
  if (panel_header(tr("🚀 Updates & Versionen"))) ui.windows.update_centre_open = false;
  version_row(updater.install_kind.kind);
  if (updater.install_kind.kind == InstallKind::Kind::Flatpak) {
    space(8.0f);
    wrapped_label(tr("Diese Version wird über die Software-Verwaltung aktualisiert (z. B. GNOME Software oder "
                     "„flatpak update“)."),
                  width, rgb8(210, 210, 210));
    // Leaves before any button that pushes an action, so a Flatpak install can neither check nor
    // install from here.
    return;
  }
  server_row(updater.settings);
  if (!installs_updates(updater.settings)) {
    // A build without a signing key: the check may still tell of a new version.
    space(6.0f);
    wrapped_label(tr(kNoUpdateKeyText), width, kNoUpdateKeyColour);
  }
  space(10.0f);
  ButtonStyle check_style;
  // While the updater is busy the button is greyed out and button() reports no click, so no
  // further check is queued from here.
  check_style.enabled = !update_busy(updater.state);
  check_style.strong = true;
  if (button(tr("🔄 Nach Updates suchen"), {0, 0}, check_style).clicked) actions.push_back(action::CheckForUpdates{});
  space(10.0f);
  ImGui::Separator();
  space(10.0f);
  state_section(updater, width, actions);
  space(12.0f);
  ImGui::Separator();
  space(4.0f);
  // ImGui paints this label itself, so it has to pass through drawable() first. The same string is
  // also the header's identity: a changed translation makes it a new header with its own open
  // state. The form is laid out only while the header is open.
  if (ImGui::CollapsingHeader(drawable(tr("⚙ Erweiterte Server-Einstellungen")).c_str())) {
    update_server_settings(ui, actions);
  }
}

}  // namespace tavrin::ui
