/*
 * Draws the settings of the pen, the eraser, the highlighter and the text colour in immediate
 * mode: one call paints the widgets and applies the clicks of that frame. A choice is written into
 * the tool state or the settings first; all but the eraser then push an action with the same
 * value, so widgets drawn later in the frame already show it. The pen, highlighter and text colour
 * panels share one palette function, one list of saved colours and one switch for the picker. The
 * helpers for tiles and sliders only report what happened, and the panel that called them decides
 * what follows.
 */
#include "ui/tool_panels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/floats.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "interface/text_forms.h"

namespace tavrin::ui {
namespace {

// The alpha here only colours the swatch, since a click copies R, G and B alone. Any two entries
// lie far more than twice the 0.01 tolerance of near_rgb apart in some channel, so at most one is
// marked as selected.
constexpr std::array<ColourPreset, 5> kPenPresets = {{
    {{0.12f, 0.12f, 0.14f, 1.0f}, "Notiz-Schwarz"},
    {{0.15f, 0.35f, 0.85f, 1.0f}, "Universitäts-Blau"},
    {{0.85f, 0.2f, 0.2f, 1.0f}, "Korrektur-Rot"},
    {{0.18f, 0.65f, 0.35f, 1.0f}, "Tafel-Grün"},
    {{0.45f, 0.45f, 0.48f, 1.0f}, "Graphit-Grau"},
}};
constexpr std::array<ColourPreset, 4> kHighlighterPresets = {{
    {{1.0f, 0.95f, 0.1f, 0.35f}, "Neon-Gelb"},
    {{0.2f, 0.9f, 0.3f, 0.35f}, "Hellgrün"},
    {{0.25f, 0.7f, 1.0f, 0.35f}, "Pastell-Cyan"},
    {{1.0f, 0.3f, 0.65f, 0.35f}, "Rosa"},
}};
// Widths and labels are parallel arrays: the panel loops over the widths and reads the label at
// the same index, so both must change together.
constexpr std::array<float, 4> kPenWidths = {0.3f, 0.5f, 0.8f, 1.2f};
constexpr std::array<const char*, 4> kPenWidthLabels = {"0.3 mm", "0.5 mm", "0.8 mm", "1.2 mm"};
constexpr std::array<float, 3> kHighlighterWidths = {4.0f, 6.0f, 8.0f};
constexpr std::array<const char*, 3> kHighlighterWidthLabels = {"4.0 mm", "6.0 mm", "8.0 mm"};
// Radii, while the tiles are labelled with the diameter: 1.5 appears as 3 mm, 12 as 24 mm.
constexpr std::array<float, 4> kEraserRadii = {1.5f, 3.0f, 6.0f, 12.0f};

constexpr Rgba8 kTileSelectedFill = premul8(50, 85, 150, 220);
constexpr Rgba8 kTileSelectedOutline = premul8(94, 137, 200, 200);
constexpr Rgba8 kTileHoverFill = premul8(16, 16, 16, 16);
constexpr Rgba8 kTileHoverOutline = premul8(25, 25, 25, 25);
constexpr Rgba8 kTileFill = premul8(8, 8, 8, 8);
constexpr Rgba8 kTileOutline = premul8(14, 14, 14, 14);
constexpr Rgba8 kTileLabel = rgb8(190, 190, 190);

// Alpha is left out. The tolerance of 0.01 is about 2.5 steps of 255, so a colour that the picker
// rounded to bytes (off by at most 0.002) still matches the preset it came from.
bool near_rgb(const Rgba& a, const Rgba& b) {
  return std::fabs(a[0] - b[0]) < 0.01f && std::fabs(a[1] - b[1]) < 0.01f && std::fabs(a[2] - b[2]) < 0.01f;
}

// The fourth component stays as it is: a translucent highlighter colour remains translucent when
// an opaque preset or saved colour is taken over.
void set_rgb(Rgba& edited, float r, float g, float b) {
  edited[0] = r;
  edited[1] = g;
  edited[2] = b;
}

// The tile's background and outline, shared by width and size tiles.
Response tile(const char* id, bool selected) {
  // The button comes first because its rectangle and hover state decide the painting. Its id is
  // the same for tiles of one kind, so callers push an index around the call.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(66, 40));
  const Response r = item_response(clicked);
  if (ImGui::IsItemVisible()) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const Rgba8 fill = selected ? kTileSelectedFill : r.hovered ? kTileHoverFill : kTileFill;
    const Rgba8 outline = selected ? kTileSelectedOutline : r.hovered ? kTileHoverOutline : kTileOutline;
    // Draw list calls create no item, so the button is still the last item when the caller asks
    // for its visibility or adds a hover text.
    dl.AddRectFilled(r.min, r.max, im_colour(fill), 6.0f);
    dl.AddRect(r.min, r.max, im_colour(outline), 6.0f, ImDrawFlags_None, 1.0f);
  }
  return r;
}

void tile_label(const Response& r, std::string_view text, bool selected) {
  painter_text_centered(*ImGui::GetWindowDrawList(), text, 10.0f, selected ? kWhite : kTileLabel,
                        ImVec2((r.min.x + r.max.x) / 2.0f, r.max.y - 7.5f));
}

// A slider in `step`s within [lo, hi]; true when the value changed.
bool stepped_slider(const char* id, float& value, float lo, float hi, float step, const char* format) {
  // The slider moves a copy, so `value` is untouched until a rounded and really different result
  // is known.
  float v = value;
  if (!ImGui::SliderFloat(id, &v, lo, hi, format, ImGuiSliderFlags_AlwaysClamp)) return false;
  // With a step of 0.05, 0.83 gives 16.6, rounds to 17 and becomes 0.85. The clamp comes last
  // because rounding can leave the range again.
  v = clamp_f(std::round(v / step) * step, lo, hi);
  // A drag that stays within the same step reports nothing, which keeps the panels from pushing
  // the same action in frame after frame.
  if (v == value) return false;
  value = v;
  return true;
}

}  // namespace

// The span looks into a constant array of static lifetime, so callers may keep it.
std::span<const ColourPreset> pen_colour_presets() { return kPenPresets; }
std::span<const ColourPreset> highlighter_colour_presets() { return kHighlighterPresets; }

// The alpha of 1 only fills the fourth place; near_rgb does not read it.
bool same_rgb(const Rgba& a, const Rgb& b) { return near_rgb(a, Rgba{b[0], b[1], b[2], 1.0f}); }

// 0.3 mm gives 0.75 and is raised to 1, 1.2 mm gives 3, and 4 mm gives 10 and is cut to 9, so the
// sample line stays clear of the label.
float width_tile_line_width(float width_mm) { return clamp_f(2.5f * width_mm, 1.0f, 9.0f); }
// The four presets give 1.5 (raised from 1.35), 2.7, 5.4 and 10.8.
float eraser_tile_circle_radius(float radius_mm) { return clamp_f(0.9f * radius_mm, 1.5f, 11.0f); }
float eraser_radius_from_diameter(float diameter_mm) { return eraser_radius_in_use(diameter_mm / 2.0f); }

// The result speaks only of `edited`. `saved_changed` is set but never cleared here, so it can be
// a flag the caller collects over several widgets. The id scope keeps the indices pushed below
// apart from those of the panel around it.
bool colour_palette(std::span<const ColourPreset> presets, std::vector<Rgb>& saved, bool& saved_changed, Rgba& edited,
                    bool& picker_open) {
  bool changed = false;
  ImGui::PushID("palette");
  {
    Row row(ImVec2(8, 0));
    for (size_t i = 0; i < presets.size(); ++i) {
      row.next();
      ImGui::PushID(static_cast<int>(i));
      const ColourPreset& p = presets[i];
      const Response r = colour_swatch(p.colour, near_rgb(p.colour, edited), tr(p.name), 30.0f);
      ImGui::PopID();
      if (r.clicked) {
        // Swatches further on in this frame already compare with the new colour; those drawn
        // before this one follow in the next frame.
        set_rgb(edited, p.colour[0], p.colour[1], p.colour[2]);
        changed = true;
      }
    }
    row.next();
    const Response picker = selectable_button(sym::kPalette, picker_open, ImVec2(0, 30), 18.0f);
    hover_text(tr("Eigene Farbe wählen"));
    // Toggled before the picker is reached below, so it appears or disappears in this same frame.
    if (picker.clicked) picker_open = !picker_open;
  }
  space(6.0f);
  {
    WrapRow row(ImVec2(8, 6));
    // Remembers the index instead of erasing inside the loop, where the vector would shift under
    // the iteration. If several saved colours match, the last one is the one removed.
    std::optional<size_t> last_selected;
    for (size_t i = 0; i < saved.size(); ++i) {
      row.next(30.0f);
      const Rgb& c = saved[i];
      const bool selected = same_rgb(edited, c);
      if (selected) last_selected = i;
      // The offset of 100 keeps these ids apart from the presets, which use 0 upwards in the same
      // scope.
      ImGui::PushID(static_cast<int>(100 + i));
      const Response r = colour_swatch(Rgba{c[0], c[1], c[2], 1.0f}, selected, tr("Meine Farbe"), 30.0f);
      ImGui::PopID();
      if (r.clicked) {
        set_rgb(edited, c[0], c[1], c[2]);
        changed = true;
      }
    }
    // Remove and add exclude each other: a colour that matches a saved one offers the bin, so it
    // is not added a second time. With no match and a full list neither button is drawn.
    if (last_selected) {
      row.next(40.0f);
      ButtonStyle style;
      style.font_size = 16.0f;
      if (button(sym::kBin, ImVec2(0, 30), style).clicked) {
        saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(*last_selected));
        saved_changed = true;
      }
      hover_text(tr("Diese Farbe aus „Meine Farben“ entfernen"));
    } else if (saved.size() < kMaxSavedColours) {
      // The empty list explains itself with words and reserves 140 points for them; later a plus
      // sign in 40 is enough.
      const std::string text = saved.empty() ? std::string(tr("➕ Farbe merken")) : std::string(sym::kPlus);
      row.next(saved.empty() ? 140.0f : 40.0f);
      if (button(text, ImVec2(0, 30)).clicked) {
        // Alpha is dropped, so a colour saved in the highlighter panel can be used for the pen and
        // the text as well.
        saved.push_back(Rgb{edited[0], edited[1], edited[2]});
        saved_changed = true;
      }
      hover_text(tr("Die aktuelle Farbe zu „Meine Farben“ hinzufügen"));
    }
  }
  if (picker_open) {
    space(6.0f);
    ImGui::BeginChild("picker", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY);
    ImGui::PushItemWidth(170.0f);
    // Clamps, then snaps to a whole byte: 0.35 gives 89.25 and becomes 89.
    auto byte = [](float v) { return round_half_away(clamp_f(v, 0.0f, 1.0f) * 255.0f); };
    // The picker works on a rounded copy, so merely opening it does not alter `edited`; 0.35 is
    // shown as 89 / 255 but stays 0.35 until the user picks something.
    float rgb[3] = {byte(edited[0]) / 255.0f, byte(edited[1]) / 255.0f, byte(edited[2]) / 255.0f};
    if (ImGui::ColorPicker3("##picker", rgb,
                            ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                ImGuiColorEditFlags_PickerHueBar | ImGuiColorEditFlags_Uint8)) {
      // Stored as whole bytes over 255, which the conversion above maps to the same bytes in the
      // next frame, so the colour does not drift while the picker is open.
      set_rgb(edited, byte(rgb[0]) / 255.0f, byte(rgb[1]) / 255.0f, byte(rgb[2]) / 255.0f);
      changed = true;
    }
    // The item width was pushed inside the child and has to be popped before it ends. EndChild is
    // due whatever BeginChild returned.
    ImGui::PopItemWidth();
    ImGui::EndChild();
  }
  ImGui::PopID();
  return changed;
}

Response width_tile(bool selected, std::string_view label, const Rgba& colour, float width_mm) {
  const Response r = tile("width_tile", selected);
  if (ImGui::IsItemVisible()) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Raised 4.5 points above the middle to leave room for the label: in a tile from 0 to 40 the
    // line lies at 15.5 and the label is centred at 32.5.
    const float y = (r.min.y + r.max.y) / 2.0f - 4.5f;
    dl.AddLine(ImVec2(r.min.x + 8, y), ImVec2(r.max.x - 8, y), im_colour(swatch_display_colour(colour)),
               width_tile_line_width(width_mm));
    tile_label(r, label, selected);
  }
  hover_text(format_named(tr("Stärke auf {width} setzen"), {{"width", label}}));
  return r;
}

void panel_close_header(std::string_view title, bool& open) {
  // Only ever clears `open`; the caller still draws the rest of its panel in this frame.
  if (header_row(title, 12.5f)) open = false;
}

// Edits the pen's values in `ui.tools` and announces each as an action. From the settings it takes
// the slot number and the saved colours, and only a change of the latter raises `settings_changed`
// here.
void pen_settings_panel(UiState& ui, UiSettings& settings, ActionList& actions) {
  TouchSpacing spacing;
  panel_close_header(format_named(tr("Stift {number}"), {{"number", settings.active_pen + 1}}), ui.panels.pen_panel_open);
  space(8);
  section_heading("FARBE");
  space(3);
  if (colour_palette(pen_colour_presets(), settings.saved_colors, ui.settings_changed, ui.tools.pen_colour,
                     ui.panels.colour_picker_open)) {
    push_action(actions, action::SetColor{ui.tools.pen_colour});
  }
  space(10);
  section_heading("DICKEN-PRESETS");
  space(3);
  {
    Row row(ImVec2(6, 0));
    for (size_t i = 0; i < kPenWidths.size(); ++i) {
      row.next();
      ImGui::PushID(static_cast<int>(i));
      // The presets are at least 0.2 mm apart, so at most one tile is selected; a width between
      // them from the slider selects none.
      const bool selected = std::fabs(ui.tools.pen_width_mm - kPenWidths[i]) < 0.05f;
      if (width_tile(selected, kPenWidthLabels[i], ui.tools.pen_colour, kPenWidths[i]).clicked) {
        ui.tools.pen_width_mm = kPenWidths[i];
        push_action(actions, action::SetWidth{kPenWidths[i]});
      }
      ImGui::PopID();
    }
  }
  space(10);
  section_heading("STUFENLOSE STÄRKE");
  space(2);
  if (stepped_slider("##pen_width", ui.tools.pen_width_mm, 0.15f, 5.0f, 0.05f, "%.2f mm")) {
    push_action(actions, action::SetWidth{ui.tools.pen_width_mm});
  }
  space(10);
  section_heading("LINIENSTIL");
  space(4);
  {
    struct Choice {
      const char* label;
      const char* hover;
      LineStyle style;
    };
    const Choice choices[] = {{sym::kLineSolid, "Durchgezogen", LineStyle::Solid},
                              {sym::kLineDashed, "Gestrichelt", LineStyle::Dashed},
                              {sym::kLineDotted, "Gepunktet", LineStyle::Dotted}};
    Row row(ImGui::GetStyle().ItemSpacing);
    for (const Choice& c : choices) {
      row.next();
      if (selectable_button(c.label, ui.tools.line_style == c.style, ImVec2(92, 30), 14.0f, true, true).clicked) {
        ui.tools.line_style = c.style;
        push_action(actions, action::SetLineStyle{c.style});
      }
      hover_text(tr(c.hover));
    }
  }
  space(8);
  section_heading("FORM-FÜLLUNG");
  space(4);
  {
    struct Choice {
      std::string label;
      const char* hover;
      FillStyle style;
    };
    // The labels are strings of their own because two are translated and two are plain patterns.
    // The table is built anew in each call.
    const Choice choices[] = {{std::string(tr("Keine")), "Ohne Füllung", FillStyle::None},
                              {std::string(tr("Fläche")), "Halbtransparente Vollfläche", FillStyle::Solid},
                              {"///", "45°-Schraffur", FillStyle::Hatched},
                              {"###", "Kreuzschraffur", FillStyle::CrossHatched}};
    Row row(ImGui::GetStyle().ItemSpacing);
    for (const Choice& c : choices) {
      row.next();
      if (selectable_button(c.label, ui.tools.fill_style == c.style, ImVec2(67, 28), 13.0f, true, true).clicked) {
        ui.tools.fill_style = c.style;
        push_action(actions, action::SetFillStyle{c.style});
      }
      hover_text(tr(c.hover));
    }
  }
}

void eraser_panel(UiState& ui, UiSettings& settings) {
  const auto set_radius = [&](float radius) {
    // An exact comparison: tapping the preset that is already set does not mark the settings as
    // changed.
    if (settings.eraser_radius_mm == radius) return;
    settings.eraser_radius_mm = radius;
    ui.settings_changed = true;
  };
  TouchSpacing spacing;
  panel_close_header(tr("Radierer"), ui.panels.eraser_panel_open);
  space(8);
  section_heading("GRÖSSE");
  space(3);
  {
    Row row(ImVec2(6, 0));
    for (size_t i = 0; i < kEraserRadii.size(); ++i) {
      row.next();
      const float radius = kEraserRadii[i];
      const bool selected = std::fabs(settings.eraser_radius_mm - radius) < 0.05f;
      const std::string text = size_label(2.0f * radius) + " mm";
      ImGui::PushID(static_cast<int>(i));
      const Response r = tile("size_tile", selected);
      // The id scope can end here, since the visibility check and the hover text below refer to
      // the last item, not to the id stack.
      ImGui::PopID();
      if (ImGui::IsItemVisible()) {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        // Centred 5 points above the middle: the largest circle, radius 10.8, then spans 4.2 to
        // 25.8 in a tile 40 high and stays above the label.
        const ImVec2 c((r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f - 5.0f);
        dl.AddCircle(c, eraser_tile_circle_radius(radius), im_colour(selected ? kWhite : kTileLabel), 32, 1.5f);
        tile_label(r, text, selected);
      }
      hover_text(format_named(tr("Radiergröße {size} setzen"), {{"size", text}}));
      if (r.clicked) set_radius(radius);
    }
  }
  space(10);
  section_heading("STUFENLOSE GRÖSSE");
  space(2);
  // The settings hold a radius but the user sees a diameter, so the slider moves a local value.
  // Steps of 0.5 mm between 2 and 30 become radii in steps of 0.25 between 1 and 15.
  float diameter = 2.0f * settings.eraser_radius_mm;
  if (stepped_slider("##eraser_size", diameter, 2.0f, 30.0f, 0.5f, "%.1f mm")) set_radius(eraser_radius_from_diameter(diameter));
}

void highlighter_panel(UiState& ui, UiSettings& settings, ActionList& actions) {
  TouchSpacing spacing;
  panel_close_header(format_named(tr("Textmarker – Farbe {number}"), {{"number", settings.active_highlighter + 1}}),
                     ui.panels.highlighter_panel_open);
  space(8);
  section_heading("FARBE");
  space(3);
  // Only R, G and B are replaced, so the highlighter keeps its own alpha, and the action carries
  // the complete colour.
  if (colour_palette(highlighter_colour_presets(), settings.saved_colors, ui.settings_changed, ui.tools.highlighter_colour,
                     ui.panels.colour_picker_open)) {
    push_action(actions, action::SetColor{ui.tools.highlighter_colour});
  }
  space(10);
  section_heading("DICKEN-PRESETS");
  space(3);
  {
    Row row(ImVec2(6, 0));
    for (size_t i = 0; i < kHighlighterWidths.size(); ++i) {
      row.next();
      ImGui::PushID(static_cast<int>(i));
      const bool selected = std::fabs(ui.tools.highlighter_width_mm - kHighlighterWidths[i]) < 0.1f;
      if (width_tile(selected, kHighlighterWidthLabels[i], ui.tools.highlighter_colour, kHighlighterWidths[i]).clicked) {
        ui.tools.highlighter_width_mm = kHighlighterWidths[i];
        push_action(actions, action::SetWidth{kHighlighterWidths[i]});
      }
      ImGui::PopID();
    }
  }
  space(10);
  section_heading("STUFENLOSE STÄRKE");
  space(2);
  if (stepped_slider("##highlighter_width", ui.tools.highlighter_width_mm, 2.0f, 16.0f, 0.5f, "%.1f mm")) {
    push_action(actions, action::SetWidth{ui.tools.highlighter_width_mm});
  }
}

void text_color_panel(UiState& ui, UiSettings& settings, ActionList& actions) {
  TouchSpacing spacing;
  panel_close_header(format_named(tr("Textfarbe {number}"), {{"number", settings.active_text_color + 1}}),
                     ui.panels.text_colours_open);
  space(8);
  // Caps the index before it is used on the array: a stored 7 reads and writes slot 4.
  const size_t i = std::min<uint64_t>(settings.active_text_color, 4);
  // A copy, so that the old slot colour is still there to compare with after the palette has run.
  Rgba colour = settings.text_colors[i];
  if (colour_palette(pen_colour_presets(), settings.saved_colors, ui.settings_changed, colour, ui.panels.colour_picker_open)) {
    // Tapping the swatch of the colour already stored leaves the settings alone, but the tool, an
    // open edit and the action below still receive it.
    if (settings.text_colors[i] != colour) {
      settings.text_colors[i] = colour;
      ui.settings_changed = true;
    }
    ui.tools.text_colour = colour;
    // A text being edited takes the new colour at once and counts as modified.
    if (ui.tools.text_edit) {
      ui.tools.text_edit->colour = colour;
      ui.tools.text_edit->modified = true;
    }
    push_action(actions, action::SetColor{colour});
  }
}

}  // namespace tavrin::ui
