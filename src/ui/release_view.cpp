/*
 * Shows one release from top to bottom: version, title, notes, downloads and web link, leaving out
 * the parts for which the release has no text. The two helpers `asset_recommended` and
 * `asset_text` decide the star and the label of each artefact. A click only pushes an action; the
 * download and the opening of the page happen elsewhere.
 */
#include "ui/release_view.h"

#include <cfloat>
#include <cstdio>

#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/symbols.h"
#include "ui/widgets.h"

namespace tavrin::ui {

namespace {

constexpr Rgba8 kGreen = rgb8(46, 204, 113);

bool ends_with(std::string_view s, std::string_view end) {
  // The length is tested first, because the unsigned subtraction would wrap for a name shorter
  // than the ending. Upper and lower case count as different.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool asset_recommended(InstallKind::Kind kind, std::string_view name) {
  switch (kind) {
    case InstallKind::Kind::AppImage: return ends_with(name, ".AppImage");
    case InstallKind::Kind::SystemPackage: return ends_with(name, ".deb");
    // For other kinds of installation no artefact is starred, but all remain on offer.
    default: return false;
  }
}

std::string asset_text(const GiteaAsset& asset) {
  std::string text = "📥 " + asset.name;
  // Counts in units of 1024 × 1024 bytes: 3250586 bytes give "3.1 MB".
  const double mb = static_cast<double>(asset.size) / 1048576.0;
  // Leaves out the size when it is zero or too small to mean anything with one decimal.
  if (mb > 0.05) {
    char size[48];
    std::snprintf(size, sizeof size, " (%.1f MB)", mb);
    text += size;
  }
  return text;
}

namespace {

// One button per artefact, those that suit this installation starred; a click downloads it.
void artefact_list(const GiteaRelease& release, InstallKind::Kind kind, ActionList& actions) {
  strong_label(tr("VERFÜGBARE ARTEFAKTE:"), 10.5f, rgb8(150, 150, 150));
  space(4.0f);
  for (size_t i = 0; i < release.assets.size(); ++i) {
    const GiteaAsset& asset = release.assets[i];
    // The index keeps artefacts with equal labels apart; it must be popped once per turn of the
    // loop.
    ImGui::PushID(static_cast<int>(i));
    Row row(ImGui::GetStyle().ItemSpacing);
    row.next();
    bool clicked = false;
    if (asset_recommended(kind, asset.name)) {
      ButtonStyle style;
      style.text_colour = rgb8(110, 195, 255);
      style.strong = true;
      clicked = button(std::string(sym::kMediumStar) + " " + asset_text(asset), {0, 0}, style).clicked;
      row.next();
      label(tr("(Empfohlen für dieses System)"), 10.5f, kGreen);
    } else {
      clicked = button(asset_text(asset)).clicked;
    }
    if (clicked) actions.push_back(action::InstallUpdate{asset});
    ImGui::PopID();
  }
}

}  // namespace

void release_notes_view(const GiteaRelease& release, InstallKind::Kind kind, bool installs, float width,
                        ActionList& actions) {
  {
    // The braces end this row before the title, which belongs on its own line.
    Row heading(ImGui::GetStyle().ItemSpacing);
    heading.next();
    label("⚫", ImGui::GetFontSize(), kGreen);
    heading.next();
    strong_label(format_named(tr("Neue Version verfügbar: {version}"), {{"version", release.tag_name}}), 14.0f, kWhite);
  }
  // The title is skipped if it only repeats the tag shown in the heading.
  if (!release.name.empty() && release.name != release.tag_name) label(release.name, ImGui::GetFontSize(), rgb8(180, 180, 180));
  if (!release.body.empty()) {
    space(6.0f);
    strong_label(tr("Änderungen:"), 11.5f, rgb8(170, 170, 170));
    // As tall as the notes, at most 100 points; longer notes scroll inside.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 100.0f));
    ImGui::BeginChild("release_body", ImVec2(width, 0.0f), ImGuiChildFlags_AutoResizeY);
    ImGui::PushFont(ui_font(11.5f));
    wrapped_label(release.body, width - 8.0f, rgb8(210, 210, 210));
    ImGui::PopFont();
    ImGui::EndChild();
  }
  space(10.0f);
  // Without a signing key every download would be refused: no artefact is offered (the
  // update centre says why).
  if (installs) {
    artefact_list(release, kind, actions);
    space(8.0f);
  }
  if (!release.html_url.empty()) {
    ButtonStyle style;
    style.font_size = 12.0f;
    if (button(tr("🌐 Release auf Gitea öffnen"), {0, 0}, style).clicked) actions.push_back(action::OpenUrl{release.html_url});
  }
}

}  // namespace tavrin::ui
