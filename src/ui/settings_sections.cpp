// The settings sections of the app tab: handwriting recognition (its worker comes later; the
// section shows the state it has and pushes its actions), the storage location, the tool bar's
// side and the interface language.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/i18n.h"
#include "ui/more_popover.h"
#include "ui/widgets.h"
#include "interface/file_browser.h"
#include "interface/layout.h"

namespace tavrin::ui {
namespace {

float half_width(float minimum) {
  return std::max((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f, minimum);
}

Response row_button(std::string_view text, float width, bool enabled) {
  ButtonStyle style;
  style.enabled = enabled;
  style.exact_size = true;
  return button(text, ImVec2(width, 28.0f), style);
}

// A label at `size` points wrapping at the end of the region.
void region_wrapped_label(std::string_view text, float size, Rgba8 colour) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
  label(text, size, colour);
  ImGui::PopTextWrapPos();
}

// One line at 11.5 points, cut with an ellipsis where the region ends; the whole text on hover.
void one_line_label(std::string_view text, Rgba8 colour) {
  ellipsis_label(text, 11.5f, colour, ImGui::GetContentRegionAvail().x);
  hover_text(text);
}

}  // namespace

void handwriting_section(UiState& ui, ActionList& actions) {
  label(tr("HANDSCHRIFT-ERKENNUNG (OFFLINE)"), 10.5f, rgb8(160, 160, 160));
  ButtonStyle wide;
  wide.exact_size = true;
  const ImVec2 full(ImGui::GetContentRegionAvail().x, 30.0f);
  switch (ui.ocr_status) {
    case OcrStatus::NotInstalled:
      region_wrapped_label(tr("Optionales Sprachpaket (~8 MB, 100 % offline) für Handschrift-Suche und Textumwandlung."), 11.5f,
                    rgb8(180, 180, 180));
      if (button(tr("⬇  Sprachpaket laden (~8 MB)"), full, wide).clicked) push_action(actions, action::DownloadOcrModel{});
      hover_text(tr("Lädt das PP-OCRv5-Sprachpaket einmalig über HTTPS mit SHA-256-Prüfung herunter"));
      return;
    case OcrStatus::Downloading:
      label(format_named(tr("⏳  Sprachpaket lädt … {percent} %"), {{"percent", uint64_t{0}}}), 14.0f, rgb8(130, 185, 255));
      ImGui::ProgressBar(0.0f, ImVec2(-1.0f, 8.0f), "");
      return;
    case OcrStatus::Failed:
      if (button(tr("⬇  Sprachpaket erneut laden"), full, wide).clicked) push_action(actions, action::DownloadOcrModel{});
      return;
    case OcrStatus::Installed: break;
  }
  label(tr("✔  Aktiv (~8 MB, 100 % offline)"), 14.0f, rgb8(120, 215, 145));
  Row row(ImGui::GetStyle().ItemSpacing);
  const float w = half_width(0.0f);
  row.next();
  if (row_button(tr("🔍  Indexieren"), w, true).clicked) push_action(actions, action::IndexHandwriting{});
  hover_text(tr("Alle Seiten dieses Notizbuchs für die Handschrift-Suche indexieren"));
  row.next();
  if (row_button(tr("🗑  Entfernen"), w, true).clicked) push_action(actions, action::RemoveOcrModel{});
  hover_text(tr("Sprachpaket von der Festplatte löschen"));
}

void storage_section(UiState& ui, ActionList& actions) {
  popover_heading(tr("SPEICHERORT"));
  one_line_label(ui.storage_path, rgb8(190, 190, 190));
  if (ui.storage_move) {
    label(format_named(tr("Speicherort wird verschoben … {done}/{total}"),
                       {{"done", ui.storage_move->done}, {"total", ui.storage_move->total}}),
          11.5f, rgb8(130, 185, 255));
  }
  Row row(ImGui::GetStyle().ItemSpacing);
  const float w = half_width(90.0f);
  row.next();
  if (row_button(tr("📁  Ändern …"), w, true).clicked) {
    reset_overlay_state(ui);
    ui.file_browser = new_file_browser(FileBrowserMode::StorageLocation, std::nullopt);
    return;
  }
  hover_text(tr("Z. B. einen Nextcloud- oder Google-Drive-Ordner wählen, um die Notizbücher mit anderen Geräten abzugleichen"));
  row.next();
  if (row_button(tr("Standard"), w, ui.custom_storage).clicked) push_action(actions, action::ChangeStorageLocation{});
  hover_text(tr("Zurück zum Standard-Speicherort"));
}

void sidebar_side_choice(bool& sidebar_right, ActionList& actions) {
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

void language_choice(uint8_t& language, ActionList& actions) {
  struct Choice {
    std::string_view text;
    uint8_t value;
  };
  const Choice choices[] = {{tr("System"), action::kLanguageSystem},
                            {"Deutsch", action::kLanguageGerman},
                            {"English", action::kLanguageEnglish}};
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float w = std::max((ImGui::GetContentRegionAvail().x - 2.0f * gap) / 3.0f, 65.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  for (const Choice& c : choices) {
    row.next();
    if (selectable_button(c.text, language == c.value, ImVec2(w, 28.0f), 14.0f, true, true).clicked && language != c.value) {
      language = c.value;
      push_action(actions, action::SetLanguage{c.value});
    }
    hover_text(tr("Sprache der Oberfläche"));
  }
}

}  // namespace tavrin::ui
