// What the further-functions area decides without drawing: the save state's text and colour,
// the scroll area's height, the pressure curve the graph draws, the stylus buttons' rows after
// a forget, and the indexing label's page count.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "interface/colours.h"
#include "model/save_status.h"
#include "settings/ui_settings.h"

namespace tavrin {

struct SaveStateLook {
  std::string_view text;  // German, through tr where shown
  Rgba8 colour;
};
// `unsynced`: the server cannot be reached, so what is saved is saved on this device only.
SaveStateLook save_state_look(SaveStatus status, bool unsynced = false);

// The tab's scroll area: at most max(screen height − 175, 140) points.
float more_scroll_height(float screen_height);

// The effective pressure for raw pressure p: the exponent held to 0.3 ... 3.0 (not finite: 1.0)
// and the threshold to 0 ... 0.5 (not finite: 0.0), then clamp((p − t)/(1 − t), 0, 1) ^ e.
float pressure_curve_value(const PressureCurve& curve, float p);

// Whether the reset button has something to reset: the stored values are not 1.0 and 0.0.
bool pressure_curve_is_default(const PressureCurve& curve);

// The indexing label's current page: min(done + 1, total).
uint64_t indexing_page_shown(uint64_t done, uint64_t total);

// Removes row `row` of the stylus buttons (the following move up) and clears the held button.
void forget_stylus_button(std::vector<StylusButton>& buttons, std::optional<size_t>& pressed, size_t row);

}  // namespace tavrin
