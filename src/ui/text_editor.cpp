#include "ui/text_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/floats.h"
#include "base/text.h"
#include "media/builtin_faces.h"
#include "ui/fonts.h"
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

// A line of the field as the editor shows it: for each caret position (0 … the line's
// characters) its x from the line's start. A line that needs shaping is shown in visual order,
// so its positions do not grow with the characters: they are found cluster by cluster.
struct ShownLine {
  std::string shown;       // what is drawn, from left to right
  std::vector<float> x;    // per caret position
  std::vector<bool> stop;  // whether the caret may stand there (not inside a ligature)
  std::vector<std::pair<float, float>> span;  // per character, the x range its cluster covers
  bool shaped = false;
};

ShownLine shown_line(std::string_view line) {
  ShownLine out;
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++n) {
    char32_t cp = 0;
    const size_t k = utf8_decode(line, i, cp);
    i += k == 0 ? 1 : k;
  }
  out.x.assign(n + 1, 0.0f);
  out.stop.assign(n + 1, true);
  out.span.assign(n, {0.0f, 0.0f});
  const std::vector<VisualCluster> clusters = visual_clusters(line);
  if (clusters.empty()) {
    out.shown = std::string(line);
    size_t i = 0;
    for (size_t c = 0; c < n; ++c) {
      char32_t cp = 0;
      const size_t k = utf8_decode(line, i, cp);
      i += k == 0 ? 1 : k;
      out.x[c + 1] = ImGui::CalcTextSize(line.data(), line.data() + i).x;
      out.span[c] = {out.x[c], out.x[c + 1]};
    }
    return out;
  }
  out.shaped = true;
  float left = 0.0f;
  for (const VisualCluster& c : clusters) {
    out.shown += c.shown;
    const float right = ImGui::CalcTextSize(out.shown.data(), out.shown.data() + out.shown.size()).x;
    const size_t end = std::min<size_t>(c.start + c.count, n);
    if (c.start < n) {
      out.x[c.start] = c.rtl ? right : left;
      for (size_t k = c.start + 1; k < end; ++k) out.stop[k] = false;
      for (size_t k = c.start; k < end; ++k) out.span[k] = {left, right};
    }
    if (end == n) out.x[n] = c.rtl ? left : right;
    left = right;
  }
  return out;
}

// The caret position one step to the left or right of `at` on the screen: the nearest stop
// beyond it; `at` itself at the line's visual end.
size_t visual_step(const ShownLine& line, size_t at, bool right) {
  size_t best = at;
  for (size_t p = 0; p < line.x.size(); ++p) {
    if (p == at || !line.stop[p]) continue;
    const float d = right ? line.x[p] - line.x[at] : line.x[at] - line.x[p];
    if (d <= 0.5f) continue;
    if (best == at || (right ? line.x[p] < line.x[best] : line.x[p] > line.x[best])) best = p;
  }
  return best;
}

// The stop nearest to `x`.
size_t nearest_stop(const ShownLine& line, float x) {
  size_t best = 0;
  for (size_t p = 0; p < line.x.size(); ++p) {
    if (line.stop[p] && std::fabs(line.x[p] - x) < std::fabs(line.x[best] - x)) best = p;
  }
  return best;
}

// The field's content as lines, and where a position of the whole text (in characters) lies.
struct FieldLines {
  std::vector<ShownLine> lines;
  std::vector<size_t> first;  // the first character of each line in the whole text
  bool shaped = false;
  std::pair<size_t, size_t> locate(size_t pos) const {
    size_t l = 0;
    while (l + 1 < first.size() && first[l + 1] <= pos) ++l;
    return {l, std::min(pos - first[l], lines[l].x.size() - 1)};
  }
};

FieldLines field_lines(std::string_view text) {
  FieldLines f;
  size_t at = 0;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    f.lines.push_back(shown_line(line));
    f.first.push_back(at);
    f.shaped = f.shaped || f.lines.back().shaped;
    at += f.lines.back().x.size();  // its characters and the line break
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return f;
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
  // Right-to-left and joined lines are shown by the editor itself, in the order and forms the
  // box is drawn in; the toolkit's field keeps the text and its editing, invisibly. The arrow
  // keys then move the caret on the screen, by characters in the visual order of the line.
  const ImGuiID field = ImGui::GetID("##text");
  const FieldLines before = field_lines(text);
  ImGuiInputTextState* state = ImGui::GetActiveID() == field ? ImGui::GetInputTextState(field) : nullptr;
  if (before.shaped && state != nullptr && !escape) {
    const bool left = ImGui::IsKeyPressed(ImGuiKey_LeftArrow), right = !left && ImGui::IsKeyPressed(ImGuiKey_RightArrow);
    const ImGuiIO& io = ImGui::GetIO();
    if ((left || right) && !io.KeyCtrl && !io.KeySuper) {
      const auto [l, p] = before.locate(static_cast<size_t>(state->Stb.cursor));
      if (before.lines[l].shaped) {
        const int to = static_cast<int>(before.first[l] + visual_step(before.lines[l], p, right));
        if (io.KeyShift) {
          if (!state->HasSelection()) state->Stb.select_start = state->Stb.cursor;
          state->Stb.select_end = to;
        } else {
          state->Stb.select_start = state->Stb.select_end = to;
        }
        state->Stb.cursor = to;
        state->Stb.has_preferred_x = 0;
        state->CursorAnimReset();
        const ImGuiID owner = ImGui::GetID("##visual_caret");
        ImGui::SetKeyOwner(ImGuiKey_LeftArrow, owner, ImGuiInputFlags_LockThisFrame);
        ImGui::SetKeyOwner(ImGuiKey_RightArrow, owner, ImGuiInputFlags_LockThisFrame);
      }
    }
  }
  const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 selected = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  if (before.shaped) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
  }
  if (ImGui::InputTextMultiline("##text", text.data(), text.capacity() + 1, size, input, grow_string, &text)) {
    edit.modified = true;
  }
  if (before.shaped) ImGui::PopStyleColor(2);
  const FieldLines shown = field_lines(text);
  if (shown.shaped) {
    const ImVec2 origin = ImGui::GetItemRectMin();
    const float line_h = ImGui::GetFontSize();
    state = ImGui::IsItemActive() ? ImGui::GetInputTextState(field) : nullptr;
    // A click on a shaped line puts the caret at the nearest position on the screen.
    if (state != nullptr && ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::GetIO().KeyShift) {
      const ImVec2 m = ImGui::GetMousePos();
      const size_t l = std::min(static_cast<size_t>(std::max((m.y - origin.y) / line_h, 0.0f)), shown.lines.size() - 1);
      if (shown.lines[l].shaped) {
        state->Stb.cursor = static_cast<int>(shown.first[l] + nearest_stop(shown.lines[l], m.x - origin.x));
        state->ClearSelection();
      }
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (state != nullptr && state->HasSelection()) {
      const size_t a = static_cast<size_t>(std::min(state->Stb.select_start, state->Stb.select_end));
      const size_t b = static_cast<size_t>(std::max(state->Stb.select_start, state->Stb.select_end));
      for (size_t l = 0; l < shown.lines.size(); ++l) {
        const ShownLine& line = shown.lines[l];
        for (size_t c = 0; c < line.span.size(); ++c) {
          const size_t at = shown.first[l] + c;
          if (at < a || at >= b) continue;
          const float y = origin.y + line_h * static_cast<float>(l);
          dl->AddRectFilled(ImVec2(origin.x + line.span[c].first, y), ImVec2(origin.x + line.span[c].second, y + line_h),
                            selected);
        }
      }
    }
    for (size_t l = 0; l < shown.lines.size(); ++l) {
      const std::string& t = shown.lines[l].shown;
      // The joined forms are characters of their own, which the atlas takes in once noted.
      note_drawn_text(t);
      dl->AddText(ImGui::GetFont(), line_h, ImVec2(origin.x, origin.y + line_h * static_cast<float>(l)), ink,
                  t.data(), t.data() + t.size());
    }
    if (state != nullptr) {
      const auto [l, p] = shown.locate(static_cast<size_t>(state->Stb.cursor));
      const float x = std::round(origin.x + shown.lines[l].x[p]);
      const float y = origin.y + line_h * static_cast<float>(l);
      dl->AddLine(ImVec2(x + 0.5f, y), ImVec2(x + 0.5f, y + line_h - 1.0f), ink, 1.0f);
    }
  }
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
