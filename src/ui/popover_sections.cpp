/*
 * Draws the popover's sections in immediate mode: a function lays out its widgets, reads the
 * clicks of this frame and reports them at once. Results leave in three ways: an action on the
 * list, a value written through a reference, or a flag such as `changed` that is only ever raised
 * here, so the caller has to clear it. The name tables at the top do double duty, since in several
 * choices the index of a name is also the stored value.
 */
#include "ui/popover_sections.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/floats.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "interface/colours.h"
#include "interface/text_forms.h"

namespace tavrin::ui {
namespace {

// The index is the value stored in `paper_theme` and handed to `paper_preview_linear`, so
// reordering the names would relabel papers already chosen.
constexpr std::array<const char*, 5> kPaperNames = {"Weiß", "Creme", "Rosa", "Dunkelgrau", "Schwarz"};
struct Pattern {
  const char* name;
  Background value;
};
// Each name carries its own value here, so the order only decides where the buttons stand.
constexpr std::array<Pattern, 4> kPatterns = {{{"Kariert", Background::Grid5mm},
                                               {"Liniert", Background::Lined},
                                               {"Punkte", Background::DotGrid},
                                               {"Blanko", Background::Blank}}};
// The index is cast to `PatternColor`, so the order has to follow that enum.
constexpr std::array<const char*, 5> kPatternColourNames = {"Hell", "Mittel", "Kräftig", "Blau", "Grün"};
// The index is cast to `StylusAction`: a new name belongs at the position of its enum value.
constexpr std::array<const char*, 5> kStylusActionNames = {"Radieren", "Auswählen", "Textmarker", "Stift", "Nichts"};

Rgba8 linear_colour(const std::array<float, 3>& c) { return srgb_from_linear(c[0], c[1], c[2]); }

Response full_width_button(std::string_view text, bool enabled) {
  ButtonStyle style;
  style.enabled = enabled;
  style.exact_size = true;
  return button(text, ImVec2(ImGui::GetContentRegionAvail().x, 30.0f), style);
}

}  // namespace

void popover_header(bool& more_open) {
  if (header_row(tr("Weitere Funktionen"), 13.0f)) more_open = false;
}

void popover_tab_bar(MoreTab& more_tab) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Three tabs share the width left after two gaps: 320 wide with a gap of 8 gives 304 / 3, about
  // 101 each. The floor of 60 keeps them usable in a narrow area, where the row may then run past
  // the edge.
  const float w = std::max((ImGui::GetContentRegionAvail().x - 2.0f * gap) / 3.0f, 60.0f);
  const std::array<std::string_view, 3> labels = {tr("📄 Seite"), tr("🎨 Papier"), tr("⚙ App")};
  Row row(ImGui::GetStyle().ItemSpacing);
  for (uint8_t i = 0; i < 3; ++i) {
    row.next();
    // The position is the enum value, so `labels` must keep the order of `MoreTab`.
    const auto tab = static_cast<MoreTab>(i);
    if (selectable_button(labels[i], more_tab == tab, ImVec2(w, 30.0f), 12.0f, true, true).clicked) more_tab = tab;
  }
}

void page_export_row(ActionList& actions, bool& more_open) {
  struct Format {
    const char* label;
    const char* hover;
    uint8_t value;
  };
  const Format formats[] = {{"PNG", "Bild mit Papier und Raster (200 dpi)", action::kPageImagePng},
                            {"PNG transp.", "Bild mit transparentem Hintergrund, nur Inhalt",
                             action::kPageImageTransparentPng},
                            {"SVG", "Vektorgrafik, z. B. für Inkscape oder LaTeX", action::kPageImageSvg}};
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ImGui::AlignTextToFramePadding();
  label(tr("Seite als"), 12.0f, rgb8(190, 190, 190));
  for (const Format& f : formats) {
    row.next();
    if (button(f.label).clicked) {
      push_action(actions, action::ExportPageImage{f.value});
      // Only a click closes the popover; the action stays on the list and does not depend on it
      // being open.
      more_open = false;
    }
    // `hover_text` is given no widget, so it has to follow the button it describes directly.
    hover_text(tr(f.hover));
  }
}

Response insert_pdf_pages_button(bool enabled) { return full_width_button(tr("📄  PDF-Seiten einfügen …"), enabled); }

Response new_page_button(bool enabled) { return full_width_button(tr("➕  Neue Seite einfügen"), enabled); }

// The number appears only in the label. The deletion itself is pushed by
// `delete_page_confirm_row`, whose action names no page.
Response delete_page_button(bool enabled, uint64_t page_number) {
  return full_width_button(format_named(tr("🗑  Seite {number} löschen …"), {{"number", page_number}}), enabled);
}

// Both buttons end the confirmation by clearing the flag, but only "Löschen" pushes the deletion.
// `DeletePage` carries no page number, so the page is settled when the action is carried out, not
// here.
void delete_page_confirm_row(ActionList& actions, bool& confirm_delete_page) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float w = (ImGui::GetContentRegionAvail().x - gap) / 2.0f;
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ButtonStyle danger;
  danger.fill = rgb8(170, 50, 45);
  danger.text_colour = kWhite;
  danger.exact_size = true;
  if (button(tr("Löschen"), ImVec2(w, 30.0f), danger).clicked) {
    push_action(actions, action::DeletePage{});
    confirm_delete_page = false;
  }
  row.next();
  ButtonStyle plain;
  plain.exact_size = true;
  if (button(tr("Abbrechen"), ImVec2(w, 30.0f), plain).clicked) confirm_delete_page = false;
}

void paper_colour_choice(uint8_t& paper_theme, bool& changed) {
  for (uint8_t i = 0; i < kPaperNames.size(); ++i) {
    // Odd indices join the line of the one before: five papers stand as 0 and 1, 2 and 3, then 4
    // alone.
    if (i % 2 == 1) ImGui::SameLine();
    // The leading spaces keep the name clear of the colour sample, which covers 7 to 21 units from
    // the button's left edge.
    const std::string text = "     " + std::string(tr(kPaperNames[i]));
    const Response r = selectable_button(text, paper_theme == i, ImVec2(115.0f, 28.0f), 14.0f, true, true);
    // The sample is drawn after the button, in the same draw list, so that it lies on top of the
    // button's fill.
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImVec2 c(r.min.x + 14.0f, (r.min.y + r.max.y) / 2.0f);
    dl.AddRectFilled(ImVec2(c.x - 7, c.y - 7), ImVec2(c.x + 7, c.y + 7),
                     im_colour(linear_colour(paper_preview_linear(i))), 3.0f);
    dl.AddRect(ImVec2(c.x - 7, c.y - 7), ImVec2(c.x + 7, c.y + 7), im_colour(rgb8(120, 120, 120)), 3.0f,
               ImDrawFlags_None, 1.0f);
    // A click on the paper already chosen must not raise the flag, or the caller would treat it as
    // a change.
    if (r.clicked && paper_theme != i) {
      paper_theme = i;
      changed = true;
    }
  }
}

void pattern_choice(float button_width, Background current, ActionList& actions) {
  for (size_t i = 0; i < kPatterns.size(); ++i) {
    if (i % 2 == 1) ImGui::SameLine();
    const Pattern& p = kPatterns[i];
    // A click on the current pattern pushes the action too. `current` is a copy, so the highlight
    // moves only when the caller passes the new value.
    if (selectable_button(tr(p.name), current == p.value, ImVec2(button_width, 30.0f), 14.0f, true, true).clicked) {
      push_action(actions, action::SetPageBackground{p.value});
    }
  }
}

void pattern_colour_choice(uint8_t paper_theme, uint8_t& pattern_colour, ActionList& actions) {
  WrapRow row(ImVec2(6.0f, 6.0f));
  for (uint8_t i = 0; i < kPatternColourNames.size(); ++i) {
    // The width announced to the row has to equal the button's width below, since the row decides
    // on the line break before the button exists.
    row.next(82.0f);
    const std::string text = "      " + std::string(tr(kPatternColourNames[i]));
    const Response r = selectable_button(text, pattern_colour == i, ImVec2(82.0f, 28.0f), 13.0f, true, true);
    hover_text(tr("Gilt für alle Seiten, auch beim Export"));
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImVec2 c(r.min.x + 15.0f, (r.min.y + r.max.y) / 2.0f);
    const ImVec2 a(c.x - 8, c.y - 8);
    const ImVec2 b(c.x + 8, c.y + 8);
    // Every sample shows the chosen paper with its own line colour on it, because
    // `pattern_line_linear` depends on both. Paper, lines and border are drawn in that order so
    // that none hides the next.
    dl.AddRectFilled(a, b, im_colour(linear_colour(paper_preview_linear(paper_theme))), 3.0f);
    const ImU32 line = im_colour(linear_colour(pattern_line_linear(paper_theme, i)));
    // Two lines each way divide the 16-unit square roughly into thirds, at about 5.3 and 10.7.
    for (float f : {0.33f, 0.67f}) {
      dl.AddLine(ImVec2(a.x + 16 * f, a.y), ImVec2(a.x + 16 * f, b.y), line, 1.5f);
      dl.AddLine(ImVec2(a.x, a.y + 16 * f), ImVec2(b.x, a.y + 16 * f), line, 1.5f);
    }
    dl.AddRect(a, b, im_colour(rgb8(120, 120, 120)), 3.0f, ImDrawFlags_None, 1.0f);
    if (r.clicked && pattern_colour != i) {
      // The value is set here and also pushed: the highlight follows at once, without waiting for
      // the action to be handled.
      pattern_colour = i;
      push_action(actions, action::SetPatternColour{static_cast<PatternColor>(i)});
    }
  }
}

void hardness_row(bool& changed, float& exponent) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ImGui::AlignTextToFramePadding();
  label(tr("weich"), 14.0f, rgb8(230, 230, 230));
  row.next();
  // Leaves 40 units for the gap and the label "hart" to the right; the slider itself never gets
  // less than 60.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 40.0f, 60.0f));
  // The left end, 0.3, is the soft one. `AlwaysClamp` also holds values typed with the keyboard
  // inside the range.
  ImGui::SliderFloat("##hardness", &exponent, 0.3f, 3.0f, "", ImGuiSliderFlags_AlwaysClamp);
  // A drag raises the flag once, when it ends; a click or a typed value when it is done.
  if (ImGui::IsItemDeactivatedAfterEdit()) changed = true;
  hover_text(tr("Weich: schon leichter Druck ergibt kräftige Linien.\nHart: erst fester Druck ergibt kräftige Linien."));
  row.next();
  label(tr("hart"), 14.0f, rgb8(230, 230, 230));
}

void minimum_pressure_row(bool& changed, float& threshold) {
  Row row(ImGui::GetStyle().ItemSpacing);
  row.next();
  ImGui::AlignTextToFramePadding();
  label(tr("Mindestdruck"), 14.0f, rgb8(230, 230, 230));
  row.next();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 60.0f, 60.0f));
  // The slider works on a percentage while the caller keeps a fraction: 12 on the slider is stored
  // as 0.12.
  float percent = threshold * 100.0f;
  if (ImGui::SliderFloat("##min_pressure", &percent, 0.0f, 50.0f, "%.0f %%", ImGuiSliderFlags_AlwaysClamp)) {
    // Written only when the slider moved, so that merely showing the row cannot alter the stored
    // value through the conversion there and back.
    threshold = clamp_f(percent / 100.0f, 0.0f, 0.5f);
  }
  // The threshold follows the drag frame by frame, but the flag waits for the end of the edit.
  if (ImGui::IsItemDeactivatedAfterEdit()) changed = true;
  hover_text(tr("Leichterer Druck zählt als kein Druck (dünnste Linie).\nHilft bei Stiften, die schon beim Schweben "
                "Druck melden."));
}

std::string zoom_percent_text(float zoom) {
  // A zoom of 0.333 reads "33 %" and 1.5 reads "150 %". The saturating cast gives a defined result
  // even for a value outside the integer's range.
  return std::to_string(saturating_cast<int64_t>(round_half_away(zoom * 100.0f))) + " %";
}

void zoom_buttons(float zoom, ActionList& actions) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float w = std::max((ImGui::GetContentRegionAvail().x - 2.0f * gap) / 3.0f, 56.0f);
  Row row(ImGui::GetStyle().ItemSpacing);
  ButtonStyle out;
  // Zooming out is offered only above 0.25, and zooming in, further down, only below 5.0; at a
  // limit the button stays in place but disabled, so the row does not shift.
  out.enabled = zoom > 0.25f;
  out.exact_size = true;
  row.next();
  if (button(std::string(sym::kSearch) + " " + sym::kMinus, ImVec2(w, 28.0f), out).clicked) {
    push_action(actions, action::ZoomOut{});
  }
  hover_text(tr("Herauszoomen (Strg+-)"));
  ButtonStyle reset;
  reset.exact_size = true;
  row.next();
  if (button(zoom_percent_text(zoom), ImVec2(w, 28.0f), reset).clicked) push_action(actions, action::ZoomReset{});
  hover_text(tr("Zurücksetzen (Strg+0)"));
  // Copied from `reset` to take over the exact size; only the enabled state differs.
  ButtonStyle in = reset;
  in.enabled = zoom < 5.0f;
  row.next();
  if (button(std::string(sym::kSearch) + " +", ImVec2(w, 28.0f), in).clicked) push_action(actions, action::ZoomIn{});
  hover_text(tr("Heranzoomen (Strg++)"));
}

void stylus_button_action_picker(StylusAction current, std::vector<StylusButton>& buttons, size_t row,
                                 bool& changed) {
  for (uint8_t i = 0; i < kStylusActionNames.size(); ++i) {
    const StylusAction a = static_cast<StylusAction>(i);
    if (selectable_button(tr(kStylusActionNames[i]), current == a, ImVec2(ImGui::GetContentRegionAvail().x, 0))
            .clicked &&
        current != a && row < buttons.size()) {
      // Reached only if the action differs and `row` still exists in the list, so a stale index
      // changes neither the list nor the flag.
      buttons[row].action = a;
      changed = true;
    }
  }
}

}  // namespace tavrin::ui
