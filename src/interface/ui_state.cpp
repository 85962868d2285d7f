#include "interface/ui_state.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

float eraser_radius_in_use(float stored_mm) {
  // ui.json keeps any number; an overflowing one (1e39 reads as infinity) would erase across the page.
  if (!std::isfinite(stored_mm)) return 3.0f;
  return std::clamp(stored_mm, 1.0f, 15.0f);
}

void load_ui_state_settings(UiState& ui, const UiSettings& s) {
  ui.sidebar_right = s.sidebar_side == SidebarSide::Right;
  ui.paper_theme = static_cast<uint8_t>(s.paper_theme);
  ui.pattern_colour = static_cast<uint8_t>(s.pattern_color);
  ui.adapt_ink = s.adapt_ink_colors;
  ui.pressure_curve = s.pressure_curve;
  for (size_t i = 0; i < 4; ++i) ui.pen_slots[i] = s.pen_presets[i];
  for (size_t i = 0; i < 3; ++i) {
    ui.pen_slots[4 + i] = i < s.more_pen_presets.size() ? s.more_pen_presets[i] : kDefaultPenSlots[4 + i];
  }
  ui.active_pen = std::min<uint64_t>(s.active_pen, 6);
  ui.tools.pen_colour = ui.pen_slots[ui.active_pen].color;
  ui.tools.pen_width_mm = ui.pen_slots[ui.active_pen].width_mm;
  ui.highlighter_colors = s.highlighter_colors;
  ui.active_highlighter = std::min<uint64_t>(s.active_highlighter, 3);
  ui.tools.highlighter_colour = ui.highlighter_colors[ui.active_highlighter];
  ui.text_colors = s.text_colors;
  ui.active_text_color = std::min<uint64_t>(s.active_text_color, 4);
  ui.tools.text_colour = ui.text_colors[ui.active_text_color];
  ui.eraser_radius_mm = eraser_radius_in_use(s.eraser_radius_mm);
  ui.saved_colors = s.saved_colors;
  ui.open_tabs = s.open_tabs;
  ui.touch_draw = s.touch_draw;
  ui.math_assist = s.math_assist;
  ui.language = s.language ? static_cast<uint8_t>(*s.language) : 2;
  ui.stylus_buttons = s.stylus_buttons;
  ui.custom_storage = s.storage_dir.has_value();
}

UiSettings settings_from_ui_state(const UiState& ui, const UiSettings& base) {
  UiSettings s = base;
  for (size_t i = 0; i < 4; ++i) s.pen_presets[i] = ui.pen_slots[i];
  s.more_pen_presets.assign(ui.pen_slots.begin() + 4, ui.pen_slots.end());
  s.active_pen = ui.active_pen;
  s.highlighter_colors = ui.highlighter_colors;
  s.active_highlighter = ui.active_highlighter;
  s.text_colors = ui.text_colors;
  s.active_text_color = ui.active_text_color;
  s.eraser_radius_mm = ui.eraser_radius_mm;
  s.saved_colors = ui.saved_colors;
  return s;
}

void store_tool_settings_in_slots(UiState& ui) {
  PenPreset& slot = ui.pen_slots[std::min<uint64_t>(ui.active_pen, 6)];
  if (slot.color != ui.tools.pen_colour || slot.width_mm != ui.tools.pen_width_mm) slot = PenPreset{ui.tools.pen_colour, ui.tools.pen_width_mm};
  Rgba& h = ui.highlighter_colors[std::min<uint64_t>(ui.active_highlighter, 3)];
  if (h != ui.tools.highlighter_colour) h = ui.tools.highlighter_colour;
}

}  // namespace tavrin
