#include "ui/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/floats.h"
#include "media/builtin_faces.h"
#include "ui/fonts.h"
#include "ui/shaped_field.h"
#include "ui/style.h"
#include "ui/text_field.h"
#include "text/text_layout.h"

namespace tavrin::ui {
namespace {

float length(Vec2 v) { return std::hypot(v.x, v.y); }

// Dark paper with the lift on: what is dark is shown light, pure colours stay.
Rgba lifted(Rgba c, uint8_t paper_theme, bool adapt) {
  if (!adapt || (paper_theme != 3 && paper_theme != 4)) return c;
  const float d = std::fmax(1.0f - std::fmax(c[0], std::fmax(c[1], c[2])) - std::fmin(c[0], std::fmin(c[1], c[2])), 0.0f);
  return Rgba{c[0] + d, c[1] + d, c[2] + d, c[3]};
}

}  // namespace

TextEditorPlace text_editor_place(const TextEdit& edit, Vec2 origin, Vec2 axis_x, Vec2 axis_y,
                                  const ViewTransform& view, float pixels_per_point, uint8_t paper_theme,
                                  bool adapt_ink_colors) {
  const TextBox& box = edit.box;
  TextEditorPlace p;
  p.top_left = Vec2{origin.x * view.scale + view.offset_x, origin.y * view.scale + view.offset_y};
  p.font_px = std::clamp(length(axis_y) * box.size * view.scale, 2.0f, 400.0f);
  const ParsedFace& face = ensure_builtin_face(box.font == FontFamily::Mono ? FontFamily::Mono : FontFamily::Sans);
  const float h = pixels_per_point * p.font_px * static_cast<float>(face.ascender - face.descender) /
                  static_cast<float>(face.units_per_em);
  const float q = h > 0.0f ? std::fmax(round_half_away(h), 1.0f) / h : 1.0f;
  const float widest = std::fmax(widest_line(layout_text_box(box, false)), 0.0f);
  const float em_units = std::fmin(std::fmax(widest + box.size, 3.0f * box.size), std::fmax(box.wrap_width, box.size));
  p.width = std::fmax(q * length(axis_x) * view.scale * em_units, 8.0f);
  p.colour = color_with_min_alpha(lifted(edit.colour, paper_theme, adapt_ink_colors));
  return p;
}

bool draw_text_box_editor(UiState& ui, const TextEditorPlace& place) {
  if (!ui.tools.text_edit) return false;
  TextEdit& edit = *ui.tools.text_edit;
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);

  // The field's height: one line of the box's font per line of text.
  ImFont* font = edit.box.font == FontFamily::Mono ? ui_mono_font(place.font_px) : ui_font(place.font_px);
  const float font_scale = font->FontSize > 0.0f ? place.font_px / font->FontSize : 1.0f;
  const int lines = 1 + static_cast<int>(std::count(edit.box.content.begin(), edit.box.content.end(), '\n'));
  const ImVec2 size(place.width, font->FontSize * font_scale * static_cast<float>(lines) + 4.0f);
  // A fixed size, so the toolkit shows the area in its first frame instead of measuring it. The
  // outline lies one pixel outside the field: the area draws nothing on its own outline, and the
  // caret at the start of a line stands in the field's first column, which would be hidden there.
  constexpr float kOutline = 1.0f;
  ImGui::SetNextWindowPos(ImVec2(place.top_left.x - kOutline, place.top_left.y - kOutline), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(size.x + 4.0f + kOutline, size.y + 2.0f + kOutline), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kOutline, kOutline));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, kOutline);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, im_colour(premultiplied_at(55, 102, 180, 200)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(place.colour));
  // A transparent fill rather than none: the toolkit draws no outline around an area without one.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings;
  ImGui::Begin("##text_box_editor", nullptr, flags);
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(font_scale);
  // A click that is still going on would take the focus away again (a press on no area clears
  // it), so the focus waits for the button to be up.
  if (ui.tools.refocus_edit && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    // Takes effect when the field is submitted in the next frame.
    // As a keyboard activation, which opens the field for typing even after a mouse click.
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
    ImGui::ActivateItemByID(ImGui::GetID("##text"));
    ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
  }
  // Escape must not undo the typing: the field is read-only in the frame it is pressed.
  // The field grows with the text a frame later; it must not scroll away meanwhile.
  ImGuiInputTextFlags input = ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize |
                              ImGuiInputTextFlags_NoHorizontalScroll;
  if (escape) input |= ImGuiInputTextFlags_ReadOnly;
  std::string& text = edit.box.content;
  // Right-to-left and joined lines are shown in the order and forms the box is drawn in; the
  // toolkit's field keeps the text and its editing (ui/shaped_field.h).
  // A right-to-left paragraph ends at the right end of the widest line, as the canvas draws it.
  ShapedFieldLook look;
  look.multiline = true;
  look.scrolls = false;
  look.align = true;
  const ShapedField shaped = begin_shaped_field("##text", text, look, !escape);
  if (ImGui::InputTextMultiline("##text", text.data(), text.capacity() + 1, size, input, grow_string, &text)) {
    edit.modified = true;
  }
  end_shaped_field(shaped, text);
  // Asked again each frame until the field has the keyboard.
  ui.tools.edit_has_keyboard = ImGui::IsItemActive();
  if (ui.tools.edit_has_keyboard) ui.tools.refocus_edit = false;
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  place_in_layer(Layer::Foreground);
  ImGui::End();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(5);
  return escape;
}

}  // namespace tavrin::ui
