// The font atlas of the interface: the built-in DejaVu faces at the sizes the interface uses,
// each merged with the symbol face for pictographs, rasterised for the window's scale.
#pragma once

struct ImFont;
struct ImFontAtlas;

namespace tavrin::ui {

// Fills the atlas (cleared first) and makes the 14-point face the default. `pixels_per_point`
// is the window's scale factor: glyphs are rasterised that much finer.
void build_ui_fonts(ImFontAtlas& atlas, float pixels_per_point);

// The proportional face nearest to `size` points (among the built sizes); the current face
// before the atlas is built.
ImFont* ui_font(float size);
// The monospace face nearest to `size` points.
ImFont* ui_mono_font(float size);

}  // namespace tavrin::ui
