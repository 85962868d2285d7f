// The app tab: pen and touch input with the pressure curve, then (in this order) the stylus
// buttons, handwriting recognition, the storage location, the Nextcloud account, the tool bar's
// side and the language.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/i18n.h"
#include "ui/more_popover.h"
#include "ui/popover_sections.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "interface/more_functions.h"

namespace tavrin::ui {
namespace {

// The curve over the full width, 56 points high; the live pressure as a dot on it.
void pressure_graph(const PressureCurve& curve, const std::optional<float>& last_pressure) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, 56.0f));
  const ImVec2 max(min.x + width, min.y + 56.0f);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(min, max, true);
  dl.AddRectFilled(min, max, im_colour(Rgba8{0, 0, 0, 90}), 4.0f);
  // The plot keeps 6 points clear on each side. Its origin is the lower left corner and screen y
  // grows downwards, so pressure 0 stands at the bottom and heights are subtracted. An output of
  // 0.5 lies 22 of the 44 points up.
  const ImVec2 origin(min.x + 6.0f, max.y - 6.0f);
  const float w = width - 12.0f;
  const float h = 56.0f - 12.0f;
  // The faint diagonal is output equal to input, a reference to compare the curve with.
  dl.AddLine(origin, ImVec2(origin.x + w, origin.y - h), im_colour(Rgba8{40, 40, 40, 40}), 1.0f);
  // 48 equal steps need 49 points; the array size, the loop bound and the count given to
  // AddPolyline must change together.
  ImVec2 points[49];
  for (int i = 0; i <= 48; ++i) {
    const float x = static_cast<float>(i) / 48.0f;
    points[i] = ImVec2(origin.x + x * w, origin.y - pressure_curve_value(curve, x) * h);
  }
  // The last point is pinned to the top right corner, whatever the curve function returned for 1.
  points[48] = ImVec2(origin.x + w, origin.y - h);
  dl.AddPolyline(points, 49, im_colour(rgb8(110, 165, 255)), ImDrawFlags_None, 2.0f);
  if (last_pressure) {
    // Clamped so that an out-of-range reading cannot put the dot beside the plot. Its height comes
    // from the same function as the line, which keeps it on the curve.
    const float p = std::clamp(*last_pressure, 0.0f, 1.0f);
    dl.AddCircleFilled(ImVec2(origin.x + p * w, origin.y - pressure_curve_value(curve, p) * h), 4.0f,
                       im_colour(rgb8(255, 200, 80)));
  }
  dl.PopClipRect();
}

void input_section(const UiState& ui, UiSettings& settings, ActionList& actions) {
  popover_heading(tr("EINGABE"));
  // The checkbox edits a local copy. The setting itself is left alone here, and the new value
  // travels in the action; the math assist box below works the same way.
  bool touch_draw = settings.touch_draw;
  if (ImGui::Checkbox(drawable(tr("Mit dem Finger zeichnen")).c_str(), &touch_draw)) {
    push_action(actions, action::SetTouchDraw{touch_draw});
  }
  hover_text(tr("Aus: ein Finger verschiebt, zwei Finger zoomen (empfohlen mit Stift).\nAn: ein Finger zeichnet."));
  bool assist = settings.math_assist;
  if (ImGui::Checkbox(drawable(tr("Formeln nach „=“ ausrechnen")).c_str(), &assist)) {
    push_action(actions, action::SetMathAssist{assist});
  }
  hover_text(tr("Nach einem handgeschriebenen „=“ erscheint das Ergebnis daneben, z. B. 2⁴ = 16. Antippen mit dem "
                "Stift oder Klicken fügt es als Text ein.\nGelesen werden Ziffern, + − · : /, Klammern, Hochzahlen, "
                "Brüche und x, y, a, b."));
  space(4.0f);
  label(tr("Druckkurve des Stifts"), 14.0f, kWhite);
  // The sliders move the curve in place while they are dragged; SetPressureCurve stores and saves
  // it once the drag ends.
  PressureCurve& curve = settings.pressure_curve;
  // Drawn before the sliders, so a change they make to the curve shows in the graph one frame
  // later.
  pressure_graph(curve, ui.tools.last_pressure);
  bool changed = false;
  hardness_row(changed, curve.exponent);
  minimum_pressure_row(changed, curve.threshold);
  ButtonStyle style;
  style.enabled = !pressure_curve_is_default(curve);
  if (button(tr("Druckkurve zurücksetzen"), ImVec2(0, 0), style).clicked) {
    // The reset writes the curve in place as the sliders do and shares their flag, so a frame
    // pushes at most one SetPressureCurve, with the final values.
    curve = PressureCurve{1.0f, 0.0f};
    changed = true;
  }
  if (changed) push_action(actions, action::SetPressureCurve{curve});
}

}  // namespace

void app_tab(UiState& ui, UiSettings& settings, ActionList& actions) {
  input_section(ui, settings, actions);
  space(4.0f);
  stylus_buttons_section(ui, settings.stylus_buttons, actions);
  space(6.0f);
  ImGui::Separator();
  handwriting_section(ui, actions);
  space(6.0f);
  ImGui::Separator();
  storage_section(ui, settings.storage_dir.has_value(), actions);
  space(4.0f);
  nextcloud_section(ui, actions);
  space(6.0f);
  ImGui::Separator();
  popover_heading(tr("WERKZEUGLEISTE"));
  sidebar_side_choice(settings.sidebar_side, actions);
  // Not passed through tr: the heading carries both languages, so it can be found whichever one is
  // set.
  popover_heading("SPRACHE / LANGUAGE");
  language_choice(settings.language, actions);
}

// Edits the caller's list in place. SaveStylusButtons carries no data, so the list must already
// hold the new state when the action is pushed.
void stylus_buttons_section(UiState& ui, std::vector<StylusButton>& buttons, ActionList& actions) {
  label(tr("Tasten am Stift"), 14.0f, rgb8(200, 200, 200));
  if (buttons.empty()) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    label(tr("Drücke eine Taste am Stift (über dem Bildschirm) – sie erscheint dann hier. Bis dahin radieren alle "
             "Tasten."),
          11.0f, rgb8(150, 150, 150));
    ImGui::PopTextWrapPos();
    return;
  }
  // Indexed by the numeric value of a button's action, so the order here has to follow that enum.
  // Values above 4 are shown as the last name, "Nichts".
  static constexpr const char* kNames[] = {"Radieren", "Auswählen", "Textmarker", "Stift", "Nichts"};
  bool changed = false;
  // A removal is only noted during the loop and carried out after it. Erasing at once would shift
  // the entries that the rest of this row and the following rows still index.
  std::optional<size_t> forget;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The combo's "##action" is the same text in every row; the pushed index keeps the rows'
    // widget ids apart.
    ImGui::PushID(static_cast<int>(i));
    Row row(ImGui::GetStyle().ItemSpacing);
    row.next();
    ImGui::AlignTextToFramePadding();
    const bool held = ui.tools.pressed_stylus_button == i;
    // Numbers shown to the user count from 1, so index 0 reads as button 1.
    const std::string key_label = format_named(tr("Taste {number}"), {{"number", uint64_t{i + 1}}});
    if (held) strong_label(key_label, 14.0f, rgb8(46, 204, 113));
    else label(key_label, 14.0f, kWhite);
    hover_text(tr("Leuchtet grün, solange die Taste gedrückt ist"));
    row.next();
    const auto action = static_cast<size_t>(buttons[i].action);
    ImGui::SetNextItemWidth(130.0f);
    if (ImGui::BeginCombo("##action", drawable(tr(kNames[std::min<size_t>(action, 4)])).c_str())) {
      stylus_button_action_picker(buttons[i].action, buttons, i, changed);
      ImGui::EndCombo();
    }
    row.next();
    if (small_close_button().clicked) forget = i;
    hover_text(tr("Vergessen (erscheint beim nächsten Drücken wieder, dann mit Radieren)"));
    ImGui::PopID();
  }
  if (forget) {
    // The pressed button is compared with list indices above, so it is passed along with the list
    // whose indices the removal shifts.
    forget_stylus_button(buttons, ui.tools.pressed_stylus_button, *forget);
    // One save is enough even when an action was also changed in this frame, because both edits
    // are already in the list.
    push_action(actions, action::SaveStylusButtons{});
  } else if (changed) {
    push_action(actions, action::SaveStylusButtons{});
  }
}

}  // namespace tavrin::ui
