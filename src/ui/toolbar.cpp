/*
 * Draws the tool column from top to bottom and handles its clicks in the same pass. A `Toolbar`
 * object lives for one call and holds references to the caller's state; its methods draw one group
 * each, mostly through tool_button, which reserves the cell, paints the icon and adds the hover
 * text. Clicks write panel flags and tool choices straight into the UI state, while work on the
 * document, such as undo or a new page, is pushed as an action. The order of the calls matters:
 * the tool buttons run before the section of the chosen tool, so a tap shows its controls in the
 * same frame. Buttons that have a panel store their rectangle in the anchors as they are drawn.
 */
#include "ui/toolbar.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>

#include "base/floats.h"
#include "i18n/i18n.h"
#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "interface/layout.h"
#include "interface/more_functions.h"
#include "interface/sync_view.h"
#include "interface/text_forms.h"

namespace tavrin::ui {
namespace {

// Must stay in ascending order: the search for a smaller size keeps the last match, the one for a
// larger size returns the first.
constexpr std::array<float, 7> kTextSizeSteps = {8, 10, 12, 14, 18, 24, 36};
// An inch has 72 points and, by this factor, 254 page units, so a unit is a tenth of a millimetre
// and 12 pt become about 42.3 units.
constexpr float kPointsToPageUnits = 3.5277777f;  // 254 / 72
// Both vectors have length 1 and are perpendicular, so the factors used with them are plain points
// along and across a slanted icon. Up is negative because screen y grows downwards.
const ImVec2 kU(0.70710678f, -0.70710678f);       // along the diagonal, lower left to upper right
const ImVec2 kN(0.70710678f, 0.70710678f);        // across it

ImVec2 operator+(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }
ImVec2 operator-(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }
ImVec2 operator*(ImVec2 a, float f) { return {a.x * f, a.y * f}; }

// Returns a string of its own for places that mix a translation with other strings.
std::string tr_s(std::string_view german) { return std::string(tr(german)); }

// A cell in the column, centred horizontally in the column's width.
void centre_cell(float width) {
  // Only moves the cursor, so it has to run right before the item it centres. With 61 points
  // available and a width of 44 the offset is 8, rounded down to a whole point; a cell wider than
  // the column stays at the left.
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::floor((avail - width) / 2.0f));
}

void toolbar_separator(float s) {
  const float w = s - 12.0f;
  centre_cell(w);
  // Read after the centring and before the Dummy moves the cursor on; the line is drawn in the
  // middle of the 3 points the Dummy reserves.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 3.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 1.5f), ImVec2(p.x + w, p.y + 1.5f),
                                      im_colour(premul8(25, 25, 25, 25)), 1.0f);
}

// Allocates a square cell; with click sense it is a button, otherwise it only reports hover.
// `salt` keeps cells of the same kind apart (their hover texts differ).
Response cell(const char* id, std::string_view salt, float size, bool sense_click) {
  centre_cell(size);
  bool clicked = false;
  // The salt is passed as a range because a string view need not end in a zero. An empty one may
  // have no data pointer at all, so it is replaced by an empty literal.
  ImGui::PushID(salt.empty() ? "" : salt.data(), salt.empty() ? nullptr : salt.data() + salt.size());
  if (sense_click) {
    clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
  } else {
    // Takes the same space but cannot be pressed, so `clicked` stays false and a disabled button
    // never reports a click.
    ImGui::Dummy(ImVec2(size, size));
  }
  ImGui::PopID();
  return item_response(clicked);
}

void dashed_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, ImU32 colour, float dash, float gap, float width) {
  // The dash pattern runs on around the corners.
  const std::array<ImVec2, 5> path = {min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y), min};
  // Declared outside the loop over the sides so that it survives a corner. On a side of 20 with
  // dash 3.5 and gap 2.5, three periods use 18, the last 2 points start a dash, and its remaining
  // 1.5 follow on the next side. Dash plus gap must be above zero, or the inner loop would not
  // advance.
  float phase = 0.0f;  // position within dash + gap
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const ImVec2 a = path[i];
    const ImVec2 d = path[i + 1] - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // For a side of length zero this direction is meaningless, but the loop below then does not
    // run.
    const ImVec2 dir = d * (1.0f / len);
    float t = 0.0f;
    while (t < len) {
      if (phase < dash) {
        // Ends at the end of the dash or of the side, whichever comes first; the gap below is cut
        // in the same way.
        const float run = std::min(dash - phase, len - t);
        dl.AddLine(a + dir * t, a + dir * (t + run), colour, width);
        t += run;
        phase += run;
      } else {
        const float run = std::min(dash + gap - phase, len - t);
        t += run;
        phase += run;
      }
      if (phase >= dash + gap) phase = 0.0f;
    }
  }
}

// Paints into the draw list only and creates no item, so the button stays the last item for the
// hover text that follows.
void paint_icon(ImDrawList& dl, const ToolIcon& icon, ImVec2 c, Rgba8 icon_colour, bool enabled) {
  const ImU32 colour = im_colour(icon_colour);
  switch (icon.kind) {
    case ToolIcon::Kind::Glyph: painter_text_centered(dl, icon.text, 19.0f, icon_colour, c); break;
    case ToolIcon::Kind::Label: painter_text_centered(dl, icon.text, 12.0f, icon_colour, c); break;
    case ToolIcon::Kind::Eraser: {
      // The body is 20 points long and 11 wide, cut at the centre into two halves: the upper right
      // one is filled, the lower left one only outlined.
      const ImVec2 end_hi = c + kU * 10.0f;
      const ImVec2 end_lo = c - kU * 10.0f;
      const float h = 5.5f;
      const ImVec2 upper[4] = {c + kN * h, end_hi + kN * h, end_hi - kN * h, c - kN * h};
      const ImVec2 lower[4] = {end_lo + kN * h, c + kN * h, c - kN * h, end_lo - kN * h};
      // This fill does not come from `icon_colour`, which is already dimmed for a disabled button,
      // so it has to be dimmed here.
      Rgba8 pink = rgb8(232, 120, 140);
      if (!enabled) pink = scaled(pink, 0.4f);
      dl.AddConvexPolyFilled(upper, 4, im_colour(pink));
      dl.AddPolyline(upper, 4, colour, ImDrawFlags_Closed, 1.5f);
      dl.AddPolyline(lower, 4, colour, ImDrawFlags_Closed, 1.5f);
      break;
    }
    case ToolIcon::Kind::Marquee:
      dashed_rect(dl, ImVec2(c.x - 10, c.y - 8), ImVec2(c.x + 10, c.y + 8), colour, 3.5f, 2.5f, 1.6f);
      break;
    case ToolIcon::Kind::Ruler: {
      // A slanted rectangle 24 points long and 9 wide around the centre.
      const ImVec2 pts[4] = {c - kU * 12 - kN * 4.5f, c + kU * 12 - kN * 4.5f, c + kU * 12 + kN * 4.5f,
                             c - kU * 12 + kN * 4.5f};
      dl.AddPolyline(pts, 4, colour, ImDrawFlags_Closed, 1.5f);
      // The marks start on one long edge and point inwards. The middle one is 4.5 long and reaches
      // the centre line, the others are 3; the outermost leave 4 points to each end.
      for (float t : {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}) {
        const ImVec2 base = c + kU * t - kN * 4.5f;
        const float len = t == 0.0f ? 4.5f : 3.0f;
        dl.AddLine(base, base + kN * len, colour, 1.2f);
      }
      break;
    }
    case ToolIcon::Kind::Disc: dl.AddCircleFilled(c, icon.radius, colour, 32); break;
  }
}

// Everything scales with `s` and is measured along the diagonal from the centre: the tip at -L,
// the body from -0.3 L to L. For `s` = 30, L is 13.2 and W is 5.1, so the pencil is 26.4 long and
// 10.2 wide.
void pencil(ImDrawList& dl, ImVec2 c, float s, const Rgba& colour) {
  const float L = 0.44f * s;
  const float W = 0.17f * s;
  const ImU32 body_colour = im_colour(opaque_bytes(colour));
  const ImU32 edge = im_colour(rgb8(200, 200, 200));
  const ImVec2 lo = c + kU * (-0.3f * L);
  const ImVec2 hi = c + kU * L;
  const ImVec2 body[4] = {lo + kN * W, hi + kN * W, hi - kN * W, lo - kN * W};
  dl.AddConvexPolyFilled(body, 4, body_colour);
  dl.AddPolyline(body, 4, edge, ImDrawFlags_Closed, 1.0f);
  const ImVec2 tip = c + kU * (-L);
  const ImVec2 wood[3] = {lo + kN * W, tip, lo - kN * W};
  dl.AddConvexPolyFilled(wood, 3, im_colour(rgb8(235, 210, 170)));
  dl.AddPolyline(wood, 3, edge, ImDrawFlags_Closed, 1.0f);
  // The wood narrows from W at 0.3 L to nothing at L, so at 0.72 L its half width is W × 0.28 /
  // 0.7 = 0.4 W. The lead uses just that width, which puts its sides on those of the wood; change
  // both factors together.
  const ImVec2 lead_base = c + kU * (-0.72f * L);
  const ImVec2 lead[3] = {lead_base + kN * (0.4f * W), tip, lead_base - kN * (0.4f * W)};
  dl.AddConvexPolyFilled(lead, 3, body_colour);
}

// Filled by position in top_toolbar, so the order of the members is part of the contract. All but
// the two sizes are references, so the object must not outlive that call.
struct Toolbar {
  UiState& ui;
  UiSettings& settings;
  float s;      // full buttons
  float small;  // small buttons and swatches
  ActionList& actions;
  ToolbarAnchors& anchors;
  const FrameInputs& in;

  // Glyph button helper.
  Response full(const ToolIcon& icon, bool selected, bool enabled, std::string_view tip,
                const std::optional<Rgba>& bar = std::nullopt) {
    return tool_button(icon, selected, enabled, bar, s, tip);
  }

  // For flags that the reset may clear itself: the old value is read first and its opposite
  // written last. Toggling after the reset without that memory would open a panel again that the
  // tap was meant to close.
  void toggle_after_reset(bool& flag) {
    const bool before = flag;
    reset_overlay_state(ui);
    flag = !before;
  }

  void notebooks_button() {
    const std::string title = ui.library_view.active_title.empty() ? tr_s("Notizbuch") : ui.library_view.active_title;
    const std::string tip = format_named(tr("Notizbücher verwalten (aktuell: {title})"), {{"title", title}});
    if (!full(ToolIcon::glyph(sym::kBooks), ui.windows.library_open, true, tip).clicked) return;
    // Read before the reset for the same reason as in toggle_after_reset, and needed once more
    // below to tell opening from closing.
    const bool was_open = ui.windows.library_open;
    reset_overlay_state(ui);
    ui.windows.library_open = !was_open;
    // Only opening prepares the view: it starts in the folder of the active notebook, or with an
    // empty folder name if that notebook is not in the map, and drops a rename or delete question
    // left from last time.
    if (!was_open) {
      const auto it = ui.library_view.library.notebooks.find(ui.library_view.active_notebook);
      ui.library_view.library_folder = it == ui.library_view.library.notebooks.end() ? std::string() : it->second;
      ui.library_view.renaming_folder.reset();
      ui.library_view.renaming_notebook.reset();
      ui.library_view.confirm_delete_folder.reset();
      push_action(actions, action::RefreshLibrary{});
    }
  }

  void read_only_button() {
    const std::string_view tip =
        ui.tools.read_only ? tr("Nur ansehen – tippen, um wieder zu schreiben")
                     : tr("Nur ansehen: Stift, Finger und Maus verschieben nur das Blatt, nichts wird verändert");
    if (full(ToolIcon::glyph(sym::kEye), ui.tools.read_only, true, tip).clicked) {
      reset_overlay_state(ui);
      // The action carries the wanted state; the flag itself is not written here.
      push_action(actions, action::ToggleReadOnly{!ui.tools.read_only});
    }
  }

  // Pen and highlighter: a first tap chooses the tool, a second opens its panel.
  void pen_like_button(Tool tool) {
    const bool pen = tool == Tool::Pen;
    // A reference to the panel flag of this tool, so the code below serves both tools and writes
    // to the right one.
    bool& own_flag = pen ? ui.panels.pen_panel_open : ui.panels.highlighter_panel_open;
    std::string_view tip;
    // With its panel open the button passes an empty tip.
    if (!own_flag) {
      tip = pen ? tr("Stift (B/U/R für Farben) – erneut tippen für Farbe & Stärke")
                : tr("Textmarker – erneut tippen für Farbe & Stärke");
    }
    const Response r = full(ToolIcon::glyph(pen ? sym::kPencil : sym::kPen), ui.tools.tool == tool, true, tip,
                            pen ? ui.tools.pen_colour : ui.tools.highlighter_colour);
    (pen ? anchors.pen : anchors.highlighter) = r.rect();
    if (!r.clicked) return;
    // Whichever way the tap goes, the menu and the panel of the other tool close.
    ui.panels.more_open = false;
    (pen ? ui.panels.highlighter_panel_open : ui.panels.pen_panel_open) = false;
    if (ui.tools.tool != tool) {
      ui.tools.tool = tool;
      // Changing the tool never opens its panel, which takes a second tap. Pen and highlighter
      // keep their own colour and width, so both are pushed along with the tool.
      own_flag = false;
      push_action(actions, action::SelectTool{tool});
      push_action(actions, action::SetColor{pen ? ui.tools.pen_colour : ui.tools.highlighter_colour});
      push_action(actions, action::SetWidth{pen ? ui.tools.pen_width_mm : ui.tools.highlighter_width_mm});
    } else {
      toggle_after_reset(own_flag);
    }
  }

  void plain_tool_button(Tool tool, const ToolIcon& icon, std::string_view tip) {
    if (!full(icon, ui.tools.tool == tool, true, tip).clicked) return;
    // Written at once and not left to the action, because tool_section reads it later in this
    // frame.
    ui.tools.tool = tool;
    ui.panels.pen_panel_open = false;
    ui.panels.highlighter_panel_open = false;
    ui.panels.more_open = false;
    push_action(actions, action::SelectTool{tool});
  }

  void ruler_button() {
    const Response r = full(
        ToolIcon::ruler(), ui.overlays.ruler.has_value(), true,
        tr("Lineal (L): Fläche ziehen = verschieben, Griff ⟳ = drehen; Striche an einer Kante werden gerade"));
    // The ruler is an overlay and not a tool: it is switched on and off while the chosen tool
    // stays as it is.
    if (r.clicked) toggle_ruler(ui, settings.sidebar_side);
  }

  void stamps_button() {
    const Response r =
        full(ToolIcon::glyph(sym::kPin), ui.panels.stamps_panel_open, true, tr("Stempel & wiederverwendbare Elemente"));
    anchors.stamps = r.rect();
    if (r.clicked) toggle_after_reset(ui.panels.stamps_panel_open);
  }

  // The tool's section: up to nine small controls, always at least seven slots high.
  void tool_section() {
    // Counts the controls drawn and pads the rest, so that the buttons below do not jump when a
    // tool with fewer controls is chosen.
    size_t drawn = 0;
    switch (ui.tools.tool) {
      case Tool::Pen:
      case Tool::Shape: drawn = pen_slots(); break;
      case Tool::Highlighter: drawn = highlighter_swatches(); break;
      case Tool::Select: drawn = selection_section(); break;
      case Tool::Text: drawn = text_swatches(); break;
      case Tool::Eraser: drawn = eraser_section(); break;
      // Has no controls; the full seven slots are left blank.
      case Tool::MakeSpace: break;
    }
    // The 2 is the vertical item spacing that top_toolbar sets; the two must agree or the padding
    // is off.
    const float pitch = small + 2.0f;
    const float used = static_cast<float>(drawn) * pitch;
    if (7.0f * pitch > used) {
      // With small cells of 34 the pitch is 36 and seven slots take 252. The eraser's five
      // controls use 180, so 72 are added, rounded to 1/32 point. Seven controls or more add
      // nothing.
      const float extra = std::round((7.0f * pitch - used) * 32.0f) / 32.0f;
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
    }
  }

  // Serves the pen and the shape tool. A tap on another slot loads its colour and width, a tap on
  // the active one opens or closes the pen panel; the tool itself is not changed, so shapes stay
  // shapes.
  size_t pen_slots() {
    for (size_t i = 0; i < kPenSlotCount; ++i) {
      const PenPreset& slot = pen_slot(settings, i);
      const bool active = i == settings.active_pen;
      // All slots use the same cell name and no salt, so the index alone tells them apart.
      ImGui::PushID(static_cast<int>(i));
      const Response r = cell("pen_slot", {}, small, true);
      ImGui::PopID();
      const std::string width = format_two_decimals(slot.width_mm);
      const std::string_view templ =
          active ? tr("Stift {number} ({width} mm) – erneut tippen für Farbe & Stärke; Änderungen merkt sich der Stift")
                 : tr("Stift {number} ({width} mm)");
      hover_text(format_named(templ, {{"number", static_cast<uint64_t>(i + 1)}, {"width", width}}));
      ImDrawList& dl = *ImGui::GetWindowDrawList();
      const ImVec2 c((r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f);
      pencil(dl, c, small, slot.color);
      if (active) {
        dl.AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f), im_colour(kWhite),
                   7.0f, ImDrawFlags_None, 2.0f);
        // Replaces the rectangle that the pen button stored earlier in this frame.
        anchors.pen = r.rect();
      } else if (r.hovered) {
        dl.AddRect(ImVec2(r.min.x + 1, r.min.y + 1), ImVec2(r.max.x - 1, r.max.y - 1),
                   im_colour(premul8(150, 150, 150, 150)), 7.0f, ImDrawFlags_None, 1.0f);
      }
      if (r.clicked) {
        ui.panels.highlighter_panel_open = false;
        ui.panels.more_open = false;
        if (!active) {
          ui.panels.pen_panel_open = false;
          // Four things move together: the index in the settings, the flag that they changed, the
          // colour and width of the tool, and the actions with the same two values.
          settings.active_pen = i;
          ui.settings_changed = true;
          ui.tools.pen_colour = slot.color;
          ui.tools.pen_width_mm = slot.width_mm;
          push_action(actions, action::SetColor{slot.color});
          push_action(actions, action::SetWidth{slot.width_mm});
        } else {
          toggle_after_reset(ui.panels.pen_panel_open);
        }
      }
    }
    // tool_section needs the number of cells drawn to work out the padding.
    return kPenSlotCount;
  }

  static std::string colour_tip(size_t i, bool selected) {
    const std::string_view templ =
        selected ? tr("Farbe {number} – erneut tippen, um sie anzupassen") : tr("Farbe {number}");
    // Slots count from 0 in the code and from 1 for the user.
    return format_named(templ, {{"number", static_cast<uint64_t>(i + 1)}});
  }

  size_t highlighter_swatches() {
    for (size_t i = 0; i < settings.highlighter_colors.size(); ++i) {
      const bool selected = i == settings.active_highlighter;
      centre_cell(small);
      ImGui::PushID(static_cast<int>(i));
      const Response r = colour_swatch(settings.highlighter_colors[i], selected, colour_tip(i, selected), small);
      ImGui::PopID();
      // Overwrites the rectangle of the highlighter button, so the anchor is the active swatch
      // while this tool is chosen.
      if (selected) anchors.highlighter = r.rect();
      if (!r.clicked) continue;
      if (selected) {
        toggle_after_reset(ui.panels.highlighter_panel_open);
      } else {
        // Choosing another colour closes what is open, and only a second tap on it opens the
        // panel. No width is pushed, since the slots hold colours alone.
        reset_overlay_state(ui);
        settings.active_highlighter = i;
        ui.settings_changed = true;
        ui.tools.highlighter_colour = settings.highlighter_colors[i];
        push_action(actions, action::SetColor{ui.tools.highlighter_colour});
      }
    }
    return settings.highlighter_colors.size();
  }

  size_t selection_section() {
    for (size_t i = 0; i < kPenSlotCount; ++i) {
      centre_cell(small);
      ImGui::PushID(static_cast<int>(i));
      const std::string tip = format_named(tr("Auswahl in der Farbe von Stift {number} umfärben"),
                                           {{"number", static_cast<uint64_t>(i + 1)}});
      // Passed as not selected: these swatches are commands, not a choice. A tap pushes the slot's
      // colour but leaves the active pen and its colour alone.
      const Response r = colour_swatch(pen_slot(settings, i).color, false, tip, small);
      ImGui::PopID();
      if (r.clicked) push_action(actions, action::SetColor{pen_slot(settings, i).color});
    }
    size_t drawn = kPenSlotCount;
    const bool locked = ui.tools.aspect_lock == AspectLock::Locked;
    const std::string_view lock_tip = locked ? tr("Seitenverhältnis gesperrt – tippen zum Freigeben")
                                             : tr("Seitenverhältnis frei – tippen zum Sperren");
    if (tool_button(ToolIcon::glyph(locked ? sym::kLocked : sym::kUnlocked), locked, ui.tools.aspect_lock != AspectLock::NothingSelected,
                    std::nullopt, small, lock_tip)
            .clicked) {
      push_action(actions, action::RefreshSelection{});
    }
    ++drawn;
    // The button exists only while this status holds, so the section's height varies; counting it
    // keeps the padding right.
    if (ui.tools.ocr_view.status == OcrStatus::Installed) {
      const std::string label = std::string(sym::kWriting) + "T";
      if (tool_button(ToolIcon::label(label), false, ui.tools.aspect_lock != AspectLock::NothingSelected, std::nullopt, small,
                      tr("Ausgewählte Handschrift in Text umwandeln"))
              .clicked) {
        push_action(actions, action::ConvertHandwriting{});
      }
      ++drawn;
    }
    return drawn;
  }

  size_t text_swatches() {
    for (size_t i = 0; i < settings.text_colors.size(); ++i) {
      // The index alone is not enough: when the tool's text colour has moved away from the slot,
      // no swatch is marked, and a tap on the slot brings its colour back instead of opening the
      // panel.
      const bool selected = i == settings.active_text_color && settings.text_colors[i] == ui.tools.text_colour;
      centre_cell(small);
      ImGui::PushID(static_cast<int>(i));
      const Response r = colour_swatch(settings.text_colors[i], selected, colour_tip(i, selected), small);
      ImGui::PopID();
      if (selected) anchors.text_colour = r.rect();
      if (!r.clicked) continue;
      if (selected) {
        toggle_after_reset(ui.panels.text_colours_open);
      } else {
        reset_overlay_state(ui);
        // Returning to the colour of the slot that is already active changes the tool but not the
        // settings.
        if (settings.active_text_color != i) {
          settings.active_text_color = i;
          ui.settings_changed = true;
        }
        ui.tools.text_colour = settings.text_colors[i];
        // An open edit takes the colour too, and `refocus_edit` is raised because the tap went to
        // the tool bar.
        if (ui.tools.text_edit) {
          ui.tools.text_edit->colour = ui.tools.text_colour;
          ui.tools.refocus_edit = true;
        }
        push_action(actions, action::SetColor{ui.tools.text_colour});
      }
    }
    return settings.text_colors.size();
  }

  size_t eraser_section() {
    struct Mode {
      EraserMode mode;
      ToolIcon icon;
      std::string_view tip;
      // Set for the highlighter mode only, whose button then shows the current highlighter colour
      // as a bar.
      bool bar;
    };
    const std::string all = tr_s("Alle");
    const Mode modes[] = {
        {EraserMode::All, ToolIcon::label(all), tr("Alle Striche radieren"), false},
        {EraserMode::Partial, ToolIcon::glyph(sym::kScissors),
         tr("Teilstrich radieren – nur den überstrichenen Teil entfernen (Formen ganz)"), false},
        {EraserMode::InkAndShapes, ToolIcon::glyph(sym::kPencil), tr("Nur Handschrift & Formen radieren – getippter Text darunter bleibt"),
         false},
        {EraserMode::HighlighterOnly, ToolIcon::glyph(sym::kPen), tr("Nur Textmarker radieren – Handschrift darunter bleibt"), true},
    };
    for (const Mode& m : modes) {
      ImGui::PushID(static_cast<int>(m.mode));
      const Response r = tool_button(m.icon, ui.tools.eraser_mode == m.mode, true,
                                     m.bar ? std::optional<Rgba>(ui.tools.highlighter_colour) : std::nullopt, small, m.tip);
      ImGui::PopID();
      // The mode lives in the UI state alone; no action is pushed.
      if (r.clicked) ui.tools.eraser_mode = m.mode;
    }
    // The dot gives an idea of the size, not its true scale. A radius of 1.5 gives 1.05 and is
    // raised to 2, 12 gives 8.4, and the upper limit keeps the dot within 90 % of the cell.
    const float radius = clamp_f(settings.eraser_radius_mm * 0.7f, 2.0f, 0.45f * small);
    const std::string tip = format_named(tr("Radiergröße {size} mm – tippen zum Ändern"),
                                         {{"size", format_trimmed(2.0f * settings.eraser_radius_mm)}});
    const Response size = tool_button(ToolIcon::disc(radius), ui.panels.eraser_panel_open, true, std::nullopt, small, tip);
    anchors.eraser = size.rect();
    if (size.clicked) toggle_after_reset(ui.panels.eraser_panel_open);
    // Four modes and the size button; a new entry in `modes` has to be added here for the padding
    // to stay right.
    return 5;
  }

  // Each button only pushes its action and stays enabled whatever is selected or on the clipboard.
  void selection_commands() {
    toolbar_separator(s);
    if (full(ToolIcon::glyph(sym::kClipboard), false, true, tr("Kopieren (Strg+C)")).clicked) {
      push_action(actions, action::CopySelection{});
    }
    if (full(ToolIcon::glyph(sym::kInbox), false, true, tr("Einfügen (Strg+V)")).clicked) {
      push_action(actions, action::Paste{});
    }
    if (full(ToolIcon::glyph(sym::kRotate), false, true, tr("Um 90° drehen (R)")).clicked) {
      push_action(actions, action::RotateSelection{});
    }
    if (full(ToolIcon::glyph(sym::kBin), false, true, tr("Löschen (Entf)")).clicked) {
      push_action(actions, action::DeleteSelection{});
    }
  }

  void text_formatting() {
    toolbar_separator(s);
    // Copied once, so both size buttons and their tips start from the same size even though the
    // state may change further down.
    const float cur = ui.tools.text_size_pt;
    const std::string size_text = format_shortest(cur);
    bool changed = false;
    std::optional<float> new_size;
    if (full(ToolIcon::label("Aa"), ui.tools.font_family == FontFamily::Sans, true, tr("Normale Schrift")).clicked) {
      ui.tools.font_family = FontFamily::Sans;
      changed = true;
    }
    if (full(ToolIcon::label("{ }"), ui.tools.font_family == FontFamily::Mono, true,
             tr("Code-Schrift (feste Zeichenbreite, Tab rückt ein)"))
            .clicked) {
      ui.tools.font_family = FontFamily::Mono;
      changed = true;
    }
    // Empty at the lower end of the steps, which disables the button; a disabled one reports no
    // click, so `new_size` only ever receives a real size.
    const std::optional<float> smaller = smaller_text_size(cur);
    const std::string a_minus = std::string("A") + sym::kMinus;
    if (full(ToolIcon::label(a_minus), false, smaller.has_value(),
             format_named(tr("Kleinere Schrift (jetzt {size} pt)"), {{"size", size_text}}))
            .clicked) {
      new_size = smaller;
    }
    const std::optional<float> larger = larger_text_size(cur);
    if (full(ToolIcon::label("A+"), false, larger.has_value(),
             format_named(tr("Größere Schrift (jetzt {size} pt)"), {{"size", size_text}}))
            .clicked) {
      new_size = larger;
    }
    // Applied after all four buttons are drawn, together with a toast that names the new size.
    if (new_size) {
      ui.tools.text_size_pt = *new_size;
      set_toast(ui.overlays.toast, format_named(tr("Schriftgröße {size} pt"), {{"size", format_shortest(*new_size)}}), in.now);
      changed = true;
    }
    // Font and size are both written whichever of them changed. The edited box measures in page
    // units, so 12 pt are stored as about 42.3.
    if (changed && ui.tools.text_edit) {
      ui.tools.text_edit->box.font = ui.tools.font_family;
      ui.tools.text_edit->box.size = ui.tools.text_size_pt * kPointsToPageUnits;
      ui.tools.refocus_edit = true;
    }
  }

  void history_buttons() {
    // Undo and redo belong to the page, so the buttons follow the current page's stacks and change
    // state when another page is shown.
    const Page& page = in.document.current_page();
    if (full(ToolIcon::glyph(sym::kUndo), false, !page.history.undo.empty(), tr("Rückgängig (Strg+Z)")).clicked) {
      push_action(actions, action::Undo{});
    }
    if (full(ToolIcon::glyph(sym::kRedo), false, !page.history.redo.empty(), tr("Wiederholen (Strg+Y)")).clicked) {
      push_action(actions, action::Redo{});
    }
  }

  void page_buttons() {
    const size_t count = in.document.pages.size();
    const size_t current = in.document.current;
    const bool endless = in.page_form.endless_page;
    // The arrows exist only where one page is shown at a time; a continuous or endless layout
    // drops them and the column gets shorter.
    const bool stepping = !in.page_form.continuous_layout && !endless;
    // The order within the condition matters: the second half draws the button, so it is left out
    // altogether when `stepping` is false. The next page and new page buttons work the same way.
    if (stepping &&
        full(ToolIcon::glyph(sym::kUp), false, current > 0, tr("Vorherige Seite (Bild auf)")).clicked) {
      push_action(actions, action::PreviousPage{});
    }
    // The current page counts from 0: page index 2 of 12 reads 3/12.
    const std::string number = std::to_string(current + 1) + "/" + std::to_string(count);
    const Response r = full(ToolIcon::label(number), ui.panels.pages_panel_open, !endless, tr("Seite wählen"));
    anchors.pages = r.rect();
    if (r.clicked) toggle_after_reset(ui.panels.pages_panel_open);
    if (stepping &&
        full(ToolIcon::glyph(sym::kDown), false, current + 1 < count, tr("Nächste Seite (Bild ab)")).clicked) {
      push_action(actions, action::NextPage{});
    }
    if (!ui.tools.read_only &&
        full(ToolIcon::glyph(sym::kPlus), false, !endless, tr("Neue Seite nach dieser einfügen")).clicked) {
      reset_overlay_state(ui);
      push_action(actions, action::NewPage{});
    }
  }

  void menu_button() {
    std::string tip(in.update_available ? tr("Weitere Funktionen – Update verfügbar")
                                        : tr("Weitere Funktionen: PDF, Hintergrund, Zoom, Einstellungen"));
    // The dot tells at a glance that the saved changes have not reached the server, the tip since when.
    const std::optional<int64_t> unsynced = unsynced_since(ui.windows.sync_view);
    // The note goes on a line of its own below the tip and is worked out from the clock in each
    // frame.
    if (unsynced) tip += "\n" + unsynced_note(*unsynced, static_cast<int64_t>(std::time(nullptr)));
    const Response r = full(ToolIcon::glyph(sym::kMenu), ui.panels.more_open, true, tip);
    anchors.more = r.rect();
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const Rgba8 dot = save_state_look(in.save_status, unsynced.has_value()).colour;
    // Drawn after the button so that it lies on top of it, in the right corner; the update dot
    // takes the left one, so both can show at once.
    dl.AddCircleFilled(ImVec2(r.max.x - 7.0f, r.min.y + 7.0f), 3.5f, im_colour(dot), 16);
    if (in.update_available) {
      dl.AddCircleFilled(ImVec2(r.min.x + 7.0f, r.min.y + 7.0f), 3.5f, im_colour(rgb8(52, 152, 219)), 16);
    }
    if (r.clicked) toggle_after_reset(ui.panels.more_open);
  }

  void draw() {
    notebooks_button();
    read_only_button();
    toolbar_separator(s);
    // In read-only mode only the notebooks, the eye, the page buttons and the menu remain;
    // page_buttons checks the flag again to leave out the new page button.
    if (!ui.tools.read_only) {
      pen_like_button(Tool::Pen);
      pen_like_button(Tool::Highlighter);
      plain_tool_button(Tool::Shape, ToolIcon::glyph(sym::kTriangleRuler),
                        tr("Formen: Striche werden zu Linien, Rechtecken, Kreisen … (S/F)"));
      plain_tool_button(Tool::Eraser, ToolIcon::eraser(),
                        tr("Radierer (E oder rechte Maustaste) – darunter: ganze Striche, Teilstrich, nur Textmarker "
                           "und die Größe"));
      plain_tool_button(Tool::Select, ToolIcon::marquee(), tr("Auswählen: verschieben, drehen, skalieren, kopieren (V)"));
      plain_tool_button(Tool::MakeSpace, ToolIcon::glyph(sym::kUpDown),
                        tr("Platz schaffen: auf das Blatt tippen und nach unten ziehen – alles darunter rutscht mit, "
                           "auch auf die folgenden Seiten; nach oben schließt leeren Platz"));
      plain_tool_button(Tool::Text, ToolIcon::glyph("T"),
                        tr("Text (T): ins Blatt tippen und schreiben, vorhandenen Text antippen zum Ändern; Esc "
                           "beendet"));
      ruler_button();
      stamps_button();
      toolbar_separator(s);
      // Comes after all tool buttons so that it sees a choice made in this frame. The text and
      // selection commands follow outside its fixed height and make the column longer.
      tool_section();
      if (ui.tools.tool == Tool::Select) selection_commands();
      if (ui.tools.tool == Tool::Text) text_formatting();
      toolbar_separator(s);
      history_buttons();
    }
    toolbar_separator(s);
    page_buttons();
    toolbar_separator(s);
    menu_button();
  }
};

}  // namespace

Response tool_button(const ToolIcon& icon, bool selected, bool enabled, const std::optional<Rgba>& colour_bar,
                     float size, std::string_view tooltip) {
  // Buttons share one cell name, so the id comes from the icon's text and the tip together. The
  // drawn icons may have no text and then depend on the tip, so two buttons in one id scope must
  // differ in at least one of them.
  std::string salt(icon.text);
  salt += tooltip;
  const Response r = cell("tool_button", salt, size, enabled);
  if (ImGui::IsItemVisible()) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // Selection is shown even on a disabled button, hover only on an enabled one that is not
    // selected.
    if (selected) {
      dl.AddRectFilled(r.min, r.max, im_colour(premul8(41, 72, 131, 230)), 8.0f);
      dl.AddRect(r.min, r.max, im_colour(premul8(82, 123, 190, 190)), 8.0f, ImDrawFlags_None, 1.0f);
    } else if (enabled && r.hovered) {
      dl.AddRectFilled(r.min, r.max, im_colour(premul8(18, 18, 18, 18)), 8.0f);
    }
    // Disabled wins over selected: the icon stays grey on the selected background.
    const Rgba8 icon_colour = !enabled ? rgb8(95, 95, 95) : selected ? kWhite : rgb8(220, 220, 220);
    const ImVec2 c((r.min.x + r.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f);
    paint_icon(dl, icon, c, icon_colour, enabled);
    if (colour_bar) {
      // A strip 3 points high, set in by 9 on each side, so 26 wide on a button of 44. The minimum
      // alpha keeps a translucent highlighter colour visible on it.
      dl.AddRectFilled(ImVec2(r.min.x + 9, r.max.y - 5), ImVec2(r.max.x - 9, r.max.y - 2),
                       im_colour(color_with_min_alpha(*colour_bar)), 2.0f);
    }
  }
  hover_text(tooltip);
  return r;
}

void top_toolbar(UiState& ui, UiSettings& settings, float button_size, ActionList& actions, ToolbarAnchors& anchors,
                 const FrameInputs& in) {
  // The gap of 2 is also built into the pitch in tool_section. It is popped after drawing, so it
  // does not reach the caller's widgets.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 2.0f));
  // Small controls are 10 points narrower than full buttons: 44 gives 34.
  Toolbar t{ui, settings, button_size, button_size - 10.0f, actions, anchors, in};
  t.draw();
  ImGui::PopStyleVar();
}

// 12 gives 10, 13 gives 12, and 8 or less gives nothing. The margin of 0.01 keeps a size that is a
// hair above a step from being offered that same step.
std::optional<float> smaller_text_size(float current) {
  std::optional<float> best;
  for (float step : kTextSizeSteps) {
    if (step < current - 0.01f) best = step;
  }
  return best;
}

// The mirror case: 12 and 13 both give 14, a size below 8 gives 8, and from 36 upwards there is
// nothing larger.
std::optional<float> larger_text_size(float current) {
  for (float step : kTextSizeSteps) {
    if (step > current + 0.01f) return step;
  }
  return std::nullopt;
}

}  // namespace tavrin::ui
