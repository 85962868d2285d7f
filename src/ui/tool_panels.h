// The four tool panels beside the tool bar (pen, eraser, highlighter, text colour) and their
// building blocks: the header row, the colour palette with presets, the user's saved colours and
// the picker, and the width tile.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "ui/widgets.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::ui {

// Content width of every tool panel (points, minimum and maximum).
inline constexpr float kToolPanelWidth = 320.0f;

struct ColourPreset {
  Rgba colour;
  std::string_view name;  // German; the hover text through tr
};

// The five pen colours, also used by the text colour panel, and the four highlighter colours.
std::span<const ColourPreset> pen_colour_presets();
std::span<const ColourPreset> highlighter_colour_presets();

// Presets, the saved colours (add or remove the selected one; either raises `saved_changed`) and
// the optional picker; true when the edited colour changed in this frame. Only R, G and B are
// ever replaced.
bool colour_palette(std::span<const ColourPreset> presets, std::vector<Rgb>& saved, bool& saved_changed, Rgba& edited,
                    bool& picker_open);

// A 66 × 40 tile with a sample line of the width and the label below it.
Response width_tile(bool selected, std::string_view label, const Rgba& colour, float width_mm);

// The header row of a tool panel: the title at 12.5 points and the close button, which clears
// `open`.
void panel_close_header(std::string_view title, bool& open);

// The panels read their slots from the settings and edit the saved colours, the eraser size and
// the text colours there in place, raising `ui.settings_changed`.
void pen_settings_panel(UiState& ui, UiSettings& settings, ActionList& actions);
void eraser_panel(UiState& ui, UiSettings& settings);
void highlighter_panel(UiState& ui, UiSettings& settings, ActionList& actions);
void text_color_panel(UiState& ui, UiSettings& settings, ActionList& actions);

// Pure pieces of the panels, for the tests.
bool same_rgb(const Rgba& a, const Rgb& b);
float width_tile_line_width(float width_mm);           // clamp(2.5 × mm, 1, 9)
float eraser_tile_circle_radius(float radius_mm);      // clamp(0.9 × r, 1.5, 11)
float eraser_radius_from_diameter(float diameter_mm);  // d / 2 within 1..15, 3 when not finite

}  // namespace tavrin::ui
