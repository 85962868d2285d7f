/*
 * Brings loaded settings into usable ranges and carries colours and widths between the settings'
 * active slots and the current tool choice. Repair comes first, then loading; storing goes the
 * other way and writes into whichever slots are active at that moment.
 */
#include "interface/ui_state.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

// 0.2 becomes 1 and 40 becomes 15, while NaN or infinity becomes 3.
float eraser_radius_in_use(float stored_mm) {
  // ui.json keeps any number; an overflowing one (1e39 reads as infinity) would erase across the page.
  if (!std::isfinite(stored_mm)) return 3.0f;
  return std::clamp(stored_mm, 1.0f, 15.0f);
}

bool keep_settings_usable(UiSettings& s) {
  const UiSettings before = s;
  while (s.more_pen_presets.size() < 3) s.more_pen_presets.push_back(kDefaultPenSlots[4 + s.more_pen_presets.size()]);
  // The list has at least three entries here, so this only cuts extra ones.
  s.more_pen_presets.resize(3);
  s.active_pen = std::min<uint64_t>(s.active_pen, 6);
  s.active_highlighter = std::min<uint64_t>(s.active_highlighter, 3);
  s.active_text_color = std::min<uint64_t>(s.active_text_color, 4);
  s.eraser_radius_mm = eraser_radius_in_use(s.eraser_radius_mm);
  return !(s == before);
}

void load_tool_choice(ToolChoice& tools, const UiSettings& s) {
  const PenPreset& pen = pen_slot(s, std::min<uint64_t>(s.active_pen, kPenSlotCount - 1));
  tools.pen_colour = pen.color;
  tools.pen_width_mm = pen.width_mm;
  // The index is bounded again, so a number too large picks the last colour instead of reading
  // past the array.
  tools.highlighter_colour = s.highlighter_colors[std::min<uint64_t>(s.active_highlighter, 3)];
  tools.text_colour = s.text_colors[std::min<uint64_t>(s.active_text_color, 4)];
}

// Call it before changing `active_pen` or `active_highlighter`; afterwards the old tool's style
// would overwrite the newly chosen slot. The text colour is not written back. True means a slot
// changed.
bool store_tool_in_slots(const ToolChoice& tools, UiSettings& settings) {
  bool changed = false;
  PenPreset& slot = pen_slot(settings, std::min<uint64_t>(settings.active_pen, kPenSlotCount - 1));
  if (slot.color != tools.pen_colour || slot.width_mm != tools.pen_width_mm) {
    slot = PenPreset{tools.pen_colour, tools.pen_width_mm};
    changed = true;
  }
  Rgba& h = settings.highlighter_colors[std::min<uint64_t>(settings.active_highlighter, 3)];
  if (h != tools.highlighter_colour) {
    h = tools.highlighter_colour;
    changed = true;
  }
  return changed;
}

}  // namespace tavrin
