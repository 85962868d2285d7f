// The settings sections of the app tab: handwriting recognition and the Nextcloud account (their
// subsystems come later; the sections show the state they have and push their actions), the
// storage location, the tool bar's side and the interface language.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/more_popover.h"
#include "ui/text_field.h"
#include "ui/widgets.h"
#include "interface/file_browser.h"
#include "interface/layout.h"
#include "interface/sync_view.h"

namespace tavrin::ui {
namespace {

// The width of one of two buttons that share the region with one gap between them: 208 available
// and a gap of 8 give 100. In a narrow region the minimum wins, and the pair is then wider than
// the region.
float half_width(float minimum) {
  return std::max((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f, minimum);
}

// Sets `exact_size`, unlike the account buttons, whose size is a minimum, so that two buttons of
// `half_width` fit side by side.
Response row_button(std::string_view text, float width, bool enabled) {
  ButtonStyle style;
  style.enabled = enabled;
  style.exact_size = true;
  return button(text, ImVec2(width, 28.0f), style);
}

// A label at `size` points wrapping at the end of the region.
void region_wrapped_label(std::string_view text, float size, Rgba8 colour) {
  // The toolkit takes the wrap position in window coordinates, not as a width, so the cursor's x
  // is added to the space that is left.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
  label(text, size, colour);
  ImGui::PopTextWrapPos();
}

// One line at 11.5 points, cut with an ellipsis where the region ends; the whole text on hover.
void one_line_label(std::string_view text, Rgba8 colour) {
  ellipsis_label(text, 11.5f, colour, ImGui::GetContentRegionAvail().x);
  hover_text(text);
}

constexpr Rgba8 kGrey = rgb8(190, 190, 190);
constexpr Rgba8 kWarning = rgb8(240, 180, 80);

void status_label(std::string_view text, Rgba8 colour) { region_wrapped_label(text, 11.5f, colour); }

// Every button of the account section is at least 115 × 28 points.
bool account_button(std::string_view text, bool enabled = true) {
  ButtonStyle style;
  style.enabled = enabled;
  return button(text, ImVec2(115.0f, 28.0f), style).clicked;
}

void cancel_login_button(ActionList& actions) {
  if (account_button(tr("Abbrechen"))) push_action(actions, action::CancelNextcloudLogin{});
}

// An unencrypted address brings a warning but does not block by itself; whether connecting is
// possible is decided by `address_can_connect` alone. No fingerprint goes along from here; the
// certificate view sends one.
void connect_form(UiState& ui, ActionList& actions) {
  const TextFieldResponse field =
      text_field("##server", ui.windows.server_input, tr("z. B. https://cloud.example.com"), ImGui::GetContentRegionAvail().x);
  if (address_is_unencrypted(ui.windows.server_input)) {
    status_label(tr("⚠ Ohne https ist das App-Passwort im Netz lesbar – nur im eigenen Heimnetz verwenden"), kWarning);
  }
  const bool can = address_can_connect(ui.windows.server_input);
  const bool clicked = account_button(tr("🔗  Verbinden …"), can);
  hover_text(tr("Anmeldung im Browser; die App bekommt ein eigenes App-Passwort, das sich in Nextcloud jederzeit "
                "widerrufen lässt"));
  // Enter in the field works like the button. Disabling the button does not stop Enter, so `can`
  // is tested again here.
  if (can && (clicked || field.entered)) push_action(actions, action::NextcloudConnect{ui.windows.server_input, std::nullopt});
}

// The sync button is disabled while a round runs, so no further one is asked for from here.
// Disconnecting stays possible in every state.
void sync_account_panel(const SyncStatus& status, ActionList& actions) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  if (account_button(tr("🔄  Jetzt"), !std::holds_alternative<sync_status::Syncing>(status))) {
    push_action(actions, action::SyncNow{});
  }
  hover_text(tr("Sofort mit dem Server abgleichen"));
  row.next();
  if (account_button(tr("Trennen"))) push_action(actions, action::NextcloudDisconnect{});
  hover_text(tr("Abgleich beenden und das App-Passwort widerrufen; die Notizbücher bleiben auf diesem Gerät und auf "
                "dem Server"));
}

// The order of the branches matters little, but the last one is a catch-all: an idle account that
// has not finished a round yet lands there with the running ones and reads as synchronising.
void account_status_line(const SyncStatus& status) {
  if (const auto* idle = std::get_if<sync_status::Idle>(&status); idle && idle->last_round) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // If the clock was set back, the last round can lie in the future. With now at 1000 and the
    // round at 1030 the age becomes 0 instead of -30.
    const std::string when = synced_when(std::max<int64_t>(now - *idle->last_round, 0));
    status_label(format_named(tr("✔  Synchronisiert {when}"), {{"when", when}}), rgb8(120, 200, 120));
  } else if (const auto* offline = std::get_if<sync_status::Offline>(&status)) {
    status_label(format_named(tr("⚪  Offline – neuer Versuch in Kürze ({msg})"), {{"msg", offline->message}}), kGrey);
  } else if (const auto* error = std::get_if<sync_status::Error>(&status)) {
    status_label("⚠  " + error->message, kWarning);
  } else {
    status_label(tr("🔄  Synchronisiere …"), kGrey);
  }
}

}  // namespace

// Draws exactly one view of the account, picked by `account_view_of`. The cases take the matching
// alternative out of the status with `std::get`, which throws when another one is held, so a
// change to that choice must be matched here.
void nextcloud_section(UiState& ui, ActionList& actions) {
  strong_label(tr("NEXTCLOUD"), 10.5f, rgb8(160, 160, 160));
  // A copy, so the references taken into the status below stay valid to the end of the call,
  // whatever happens to the UI state meanwhile.
  const SyncView view = ui.windows.sync_view;
  switch (account_view_of(view)) {
    case AccountView::ErrorAndConnectForm:
      // The form follows the message, so the address can be corrected and tried again at once.
      status_label("⚠ " + std::get<sync_status::Error>(view.status).message, kWarning);
      connect_form(ui, actions);
      return;
    case AccountView::ConnectForm:
      connect_form(ui, actions);
      return;
    case AccountView::Connecting:
      status_label(tr("⏳  Verbinde …"), kGrey);
      cancel_login_button(actions);
      return;
    case AccountView::Certificate: {
      const auto& cert = std::get<sync_status::UntrustedCertificate>(view.status);
      status_label(certificate_question(cert), kWarning);
      // The fingerprint is set in the fixed-width font, so its characters line up for comparing.
      // The font is popped before the buttons, which keep the normal one.
      ImGui::PushFont(ui_mono_font(10.0f));
      wrapped_label(cert.fingerprint, ImGui::GetContentRegionAvail().x, kGrey);
      ImGui::PopFont();
      Row row(ImGui::GetStyle().ItemSpacing);
      row.next();
      // Server and fingerprint come from the status and not from the input field, so what is
      // accepted is the certificate shown above, even if the field holds another address by now.
      if (account_button(tr("Vertrauen"))) push_action(actions, action::NextcloudConnect{cert.server, cert.fingerprint});
      row.next();
      cancel_login_button(actions);
      return;
    }
    case AccountView::BrowserLogin: {
      const auto& waiting = std::get<sync_status::WaitingForLogin>(view.status);
      if (waiting.elsewhere) {
        // Not opened yet: the person sees where the server sends them and opens it only by choice.
        status_label(tr("⚠ Der Server schickt dich zur Anmeldung an eine andere Adresse. Nur im Browser öffnen, wenn "
                        "du ihr vertraust:"),
                     kWarning);
        // The address is shown in full and wrapped, not cut with an ellipsis, so that the person
        // can read all of it before choosing.
        ImGui::PushFont(ui_mono_font(10.0f));
        wrapped_label(waiting.url, ImGui::GetContentRegionAvail().x, kGrey);
        ImGui::PopFont();
      } else {
        status_label(tr("Bitte im Browser anmelden und den Zugriff erlauben …"), kGrey);
      }
      Row row(ImGui::GetStyle().ItemSpacing);
      row.next();
      if (account_button(tr("🌐  Browser öffnen"))) {
        // Opens the same address that is shown above when the login lies elsewhere.
        push_action(actions, action::OpenUrl{waiting.url});
      }
      row.next();
      cancel_login_button(actions);
      return;
    }
    case AccountView::Account:
      // The label is optional and its line is left out when there is none; the status and the
      // buttons are drawn either way.
      if (view.account_label) one_line_label("👤  " + *view.account_label, kGrey);
      account_status_line(view.status);
      // This warning does not depend on the status, so it also stands below a successful
      // synchronisation.
      if (view.insecure) status_label(tr("⚠ Unverschlüsselt (http)"), kWarning);
      sync_account_panel(view.status, actions);
      return;
  }
}

// The three states without a usable language pack draw their own part and return. Installed leaves
// the switch and goes on to the status line and the two buttons below it.
void handwriting_section(UiState& ui, ActionList& actions) {
  strong_label(tr("HANDSCHRIFT-ERKENNUNG (OFFLINE)"), 10.5f, rgb8(160, 160, 160));
  ButtonStyle wide;
  wide.exact_size = true;
  const ImVec2 full(ImGui::GetContentRegionAvail().x, 30.0f);
  const OcrView& ocr = ui.tools.ocr_view;
  switch (ocr.status) {
    case OcrStatus::NotInstalled:
      region_wrapped_label(tr("Optionales Sprachpaket (~8 MB, 100 % offline) für Handschrift-Suche und Textumwandlung."), 11.5f,
                    rgb8(180, 180, 180));
      if (button(tr("⬇  Sprachpaket laden (~8 MB)"), full, wide).clicked) push_action(actions, action::DownloadOcrModel{});
      hover_text(tr("Lädt das PP-OCRv5-Sprachpaket einmalig über HTTPS mit SHA-256-Prüfung herunter"));
      return;
    case OcrStatus::Downloading: {
      // The text and the bar use the same clamped value, so they agree even when the reported
      // progress leaves the range: 0.456 shows as 46 %, 1.2 as 100 %.
      const float progress = std::clamp(ocr.progress, 0.0f, 1.0f);
      const auto percent = static_cast<uint64_t>(std::lround(progress * 100.0f));
      label(format_named(tr("⏳  Sprachpaket lädt … {percent} %"), {{"percent", percent}}), 14.0f, rgb8(130, 185, 255));
      // The negative width stretches the bar across the region. The empty text keeps the toolkit
      // from writing its own percentage on it.
      ImGui::ProgressBar(progress, ImVec2(-1.0f, 8.0f), "");
      return;
    }
    case OcrStatus::Failed:
      // The message as it came, not translated here.
      region_wrapped_label(ocr.message, 11.5f, rgb8(255, 145, 135));
      if (button(tr("⬇  Sprachpaket erneut laden"), full, wide).clicked) push_action(actions, action::DownloadOcrModel{});
      return;
    case OcrStatus::Installed: break;
  }
  if (ocr.indexing) {
    // `done` counts finished pages, so the one being worked on is the next: 4 of 10 done shows
    // 5/10. The minimum keeps the end at 10/10 instead of 11/10.
    const uint64_t shown = std::min(ocr.done + 1, ocr.total);
    label(format_named(tr("🔄  Indexiere Seite {done}/{total} …"), {{"done", shown}, {"total", ocr.total}}), 14.0f,
          rgb8(130, 185, 255));
  } else {
    label(tr("✔  Aktiv (~8 MB, 100 % offline)"), 14.0f, rgb8(120, 215, 145));
  }
  Row row(ImGui::GetStyle().ItemSpacing);
  // With a minimum of 0 the two buttons shrink with the region instead of growing past it.
  const float w = half_width(0.0f);
  row.next();
  // Both buttons are disabled during indexing, so from here neither a second run can be started
  // nor the language pack be removed under the running one.
  if (row_button(tr("🔍  Indexieren"), w, !ocr.indexing).clicked) push_action(actions, action::IndexHandwriting{});
  hover_text(tr("Alle Seiten dieses Notizbuchs für die Handschrift-Suche indexieren"));
  row.next();
  if (row_button(tr("🗑  Entfernen"), w, !ocr.indexing).clicked) push_action(actions, action::RemoveOcrModel{});
  hover_text(tr("Sprachpaket von der Festplatte löschen"));
}

void storage_section(UiState& ui, bool custom_storage, ActionList& actions) {
  popover_heading(tr("SPEICHERORT"));
  one_line_label(ui.panels.storage_path, kGrey);
  // The progress line is there only while a move is under way; without one the buttons follow the
  // path directly.
  if (ui.panels.storage_move) {
    label(format_named(tr("Speicherort wird verschoben … {done}/{total}"),
                       {{"done", ui.panels.storage_move->done}, {"total", ui.panels.storage_move->total}}),
          11.5f, rgb8(130, 185, 255));
  }
  Row row(ImGui::GetStyle().ItemSpacing);
  const float w = half_width(90.0f);
  row.next();
  if (row_button(tr("📁  Ändern …"), w, true).clicked) {
    // The reset comes before the browser is set, so that nothing it clears can take the new
    // browser away again.
    reset_overlay_state(ui);
    ui.windows.file_browser = new_file_browser(FileBrowserMode::StorageLocation, std::nullopt);
    // The overlay state has just been reset, so the rest of the section is left out for this
    // frame.
    return;
  }
  hover_text(tr("Z. B. einen Nextcloud- oder Google-Drive-Ordner wählen, um die Notizbücher mit anderen Geräten abzugleichen"));
  row.next();
  // The action carries no path, which stands for the default location. The button is enabled only
  // while a custom location is in use.
  if (row_button(tr("Standard"), w, custom_storage).clicked) push_action(actions, action::ChangeStorageLocation{});
  hover_text(tr("Zurück zum Standard-Speicherort"));
}

void sidebar_side_choice(SidebarSide side, ActionList& actions) {
  // A local copy of the setting, which itself changes through the queued action. A click on the
  // left button updates the copy, so the right one is drawn unselected in the same frame; clicking
  // the side in force queues nothing.
  bool sidebar_right = side == SidebarSide::Right;
  Row row(ImGui::GetStyle().ItemSpacing);
  const float w = half_width(90.0f);
  row.next();
  if (selectable_button(tr("Links"), !sidebar_right, ImVec2(w, 28.0f), 14.0f, true, true).clicked && sidebar_right) {
    sidebar_right = false;
    push_action(actions, action::SetSidebarSide{SidebarSide::Left});
  }
  row.next();
  if (selectable_button(tr("Rechts"), sidebar_right, ImVec2(w, 28.0f), 14.0f, true, true).clicked && !sidebar_right) {
    sidebar_right = true;
    push_action(actions, action::SetSidebarSide{SidebarSide::Right});
  }
}

void language_choice(const std::optional<Language>& setting, ActionList& actions) {
  // No setting means the system's language. The cast relies on the values of `Language` matching
  // the action's constants; if they drift apart, the wrong button or none is shown as selected.
  uint8_t language = setting ? static_cast<uint8_t>(*setting) : action::kLanguageSystem;
  struct Choice {
    std::string_view text;
    uint8_t value;
  };
  // The two language names are not translated, so that people find their own language whatever the
  // interface is set to.
  const Choice choices[] = {{tr("System"), action::kLanguageSystem},
                            {"Deutsch", action::kLanguageGerman},
                            {"English", action::kLanguageEnglish}};
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Three buttons and the two gaps between them fill the region: 316 available and a gap of 8 give
  // 100 for each button, and 65 is the least.
  const float w = std::max((ImGui::GetContentRegionAvail().x - 2.0f * gap) / 3.0f, 65.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  for (const Choice& c : choices) {
    row.next();
    // A click on the current language queues nothing. After a change the buttons later in the loop
    // already compare with the new value, while those drawn before it show the old state until the
    // next frame.
    if (selectable_button(c.text, language == c.value, ImVec2(w, 28.0f), 14.0f, true, true).clicked && language != c.value) {
      language = c.value;
      push_action(actions, action::SetLanguage{c.value});
    }
    hover_text(tr("Sprache der Oberfläche"));
  }
}

}  // namespace tavrin::ui
