// The ruler as the interface works it, without a toolkit: what a press on it grabs (its face
// moves it, the handle near one end turns it), how a drag moves or turns it (snapping to
// multiples of 15 degrees within 2 degrees), and what its drawing shows at a zoom (which ticks,
// whether the centimetre numbers, the angle label). Page units (tenths of a millimetre),
// relative to the current page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interface/ui_state.h"

namespace tavrin {

inline constexpr float kRulerBodyHalfLength = 1300.0f;  // the drawn body, along the axis
inline constexpr float kRulerBodyHalfWidth = 160.0f;    // the drawn body, across it
inline constexpr float kRulerHalfLength = 1300.0f;      // the band that grabs it for moving
inline constexpr float kRulerHalfWidth = 100.0f;
inline constexpr float kRulerHandleDistance = 1172.0f;  // handle centre from the ruler's centre
inline constexpr float kRulerHandleRadius = 80.0f;      // where the handle catches a press
inline constexpr int kRulerTickRange = 130;             // ticks at −130 … 130 mm

// The ruler's axis and normal.
Vec2 ruler_axis(const UiRuler& ruler);
Vec2 ruler_normal(const UiRuler& ruler);
Vec2 ruler_handle_centre(const UiRuler& ruler);

// What a press at page point p grabs: rotate on the handle (no grab offset), move inside the
// band (grab = centre − p), else nothing. A coordinate that is not a number grabs nothing.
struct RulerPress {
  RulerDrag mode = RulerDrag::None;
  Vec2 grab;
};
RulerPress ruler_press(const UiRuler& ruler, Vec2 p);

// The angle a turn to φ (radians) gives: the nearest multiple of 15 degrees when within 2
// degrees of it, else φ.
float snapped_ruler_angle(float phi);

// One frame of a drag with the button held at page point p: a move puts the centre at p + grab;
// a turn points the axis at p (nothing while p is on the centre).
void drag_ruler(UiRuler& ruler, RulerDrag mode, Vec2 grab, Vec2 p);

// The angle label: whole degrees reduced to 0 … 179, as "{}°"; an angle that is not a number
// reads 0°.
std::string ruler_angle_label(float angle);

// The length (page units) of the tick i millimetres from the centre at a scale (points per
// page unit): 40 every centimetre, 25 every half, else 15; the 15s are left out while a
// millimetre is shorter than 3 points.
std::optional<float> ruler_tick_length(int i, float scale);
// The centimetre numbers are shown while a millimetre is at least 1.2 points long.
bool ruler_numbers_shown(float scale);
// Their size: clamp(26 × scale, 8, 13) points.
float ruler_number_size(float scale);

}  // namespace tavrin
