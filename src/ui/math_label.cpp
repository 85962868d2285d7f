/*
 * Draws the offered math result on the canvas and records where a tap accepts it.
 * math_label_overlay checks that the suggestion still fits the document, converts its page
 * position to the screen, derives every measure from one label size and lets math_suggestion_row
 * fill the plate. `hit_rect` is refreshed only when `shown` becomes true, so it means nothing
 * without that flag.
 */
#include "ui/math_label.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/floats.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrin::ui {

namespace {

constexpr float kHitMargin = 6.0f;

bool has_stroke(const Page& page, uint64_t id) {
  return std::any_of(page.strokes.begin(), page.strokes.end(), [&](const Stroke& s) { return s.id == id; });
}

// The font scale makes up the difference between the loaded font and the wanted size: 20 on a font
// of 16 gives 1.25. It applies to the window, hence the reset to 1.
void sized_text(std::string_view text, float size, Rgba8 colour) {
  ImFont* font = ui_font(size);
  const std::string t = drawable(text);
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(font->FontSize > 0.0f ? size / font->FontSize : 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, im_colour(colour));
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::PopStyleColor();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

float rounded_clamped(float v, float lo, float hi) { return clamp_f(round_half_away(v), lo, hi); }

}  // namespace

// Scale 2 and height 20 give 32; scale 1 and height 5 would give 4 and are raised to 14.
float math_label_size(float scale, float glyph_height) { return clamp_f(scale * glyph_height * 0.8f, 14.0f, 48.0f); }

void math_suggestion_row(float s, std::string_view expression, std::string_view result) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.25f * s, ImGui::GetStyle().ItemSpacing.y));
  sized_text(std::string(expression) + " =", 0.7f * s, rgb8(170, 170, 170));
  ImGui::SameLine();
  sized_text(result, s, kWhite);
  ImGui::PopStyleVar();
}

void math_label_overlay(const UiState& ui, MathAssistState& math, const Document& doc) {
  math.shown = false;
  if (ui.tools.read_only || !ui.frame.view_transform || !math.suggestion || doc.pages.empty()) return;
  const MathSuggestion& m = *math.suggestion;
  const Page& page = doc.current_page();
  // The IDs are compared because the page may have changed or a bar been erased since the
  // suggestion was made.
  if (page.id != m.page_id || !has_stroke(page, m.first_bar_id) || !has_stroke(page, m.second_bar_id)) return;

  const ViewTransform& v = *ui.frame.view_transform;
  const float s = math_label_size(v.scale, m.glyph_height);
  AreaSpec spec;
  spec.id = "##math_suggestion";
  spec.pos = ImVec2(m.x * v.scale + v.offset_x, m.y * v.scale + v.offset_y);
  // The point marks the middle of the plate's left edge.
  spec.pivot = ImVec2(0.0f, 0.5f);
  spec.frame.fill = premul8(28, 31, 41, 235);
  spec.frame.outline_width = 1.5f;
  spec.frame.outline = rgb8(70, 130, 230);
  spec.frame.radius = rounded_clamped(0.4f * s, 0.0f, 255.0f);
  spec.frame.margin = ImVec2(rounded_clamped(0.45f * s, -128.0f, 127.0f), rounded_clamped(0.2f * s, -128.0f, 127.0f));
  begin_area(spec);
  math_suggestion_row(s, m.expression, m.result);
  // An area not yet measured leaves `shown` false.
  if (const std::optional<UiRect> r = end_area()) {
    math.shown = true;
    math.hit_rect = {r->min_x - kHitMargin, r->min_y - kHitMargin, r->max_x + kHitMargin, r->max_y + kHitMargin};
  }
}

}  // namespace tavrin::ui
