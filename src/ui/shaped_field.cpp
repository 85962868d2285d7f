#include "ui/shaped_field.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "base/text.h"
#include "text/shaping.h"
#include "text/text_layout.h"
#include "ui/fonts.h"

namespace tavrin::ui {
namespace {

// Whether a character waiting for the field in this frame asks for shaping: then the field is
// hidden already in the frame that types it, instead of showing it once in stored order.
bool any_shaped(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t k = utf8_decode(text, i, cp);
    i += k == 0 ? 1 : k;
    if (k != 0 && needs_shaping(cp)) return true;
  }
  return false;
}

// The width of a piece of a line as the toolkit's field measures it: the advances summed, not
// rounded up.
float width_of(std::string_view s) {
  ImFont* font = ImGui::GetFont();
  return font->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}

bool typing_shaped() {
  const ImGuiIO& io = ImGui::GetIO();
  for (const ImWchar c : io.InputQueueCharacters) {
    if (needs_shaping(static_cast<char32_t>(c))) return true;
  }
  return false;
}

float caret_x(const FieldLines& lines, size_t pos) {
  const auto [l, p] = lines.locate(pos);
  return lines.lines[l].x[p];
}

// Characters that part words as spaces do, as the toolkit's word steps have them, with the
// Arabic comma, semicolon and question mark.
bool separates_words(char32_t c) {
  if (is_unicode_space(c)) return true;
  switch (c) {
    case ',': case ';': case '(': case ')': case '{': case '}': case '[': case ']': case '|': case '.':
    case '!': case '?': case ':': case '"': case 0x060C: case 0x061B: case 0x061F: case 0x05BE:
      return true;
    default:
      return false;
  }
}

}  // namespace

ShownLine shown_line(std::string_view line) {
  ShownLine out;
  std::u32string chars;
  for (size_t i = 0; i < line.size();) {
    char32_t cp = 0;
    const size_t k = utf8_decode(line, i, cp);
    chars.push_back(k == 0 ? 0xFFFD : cp);
    i += k == 0 ? 1 : k;
  }
  const size_t n = chars.size();
  out.x.assign(n + 1, 0.0f);
  out.stop.assign(n + 1, true);
  out.span.assign(n, {0.0f, 0.0f});
  out.word.assign(n, false);
  for (size_t c = 0; c < n; ++c) out.word[c] = !separates_words(chars[c]);
  const std::vector<VisualCluster> clusters = visual_clusters(line);
  if (clusters.empty()) {
    out.shown = std::string(line);
    size_t i = 0;
    for (size_t c = 0; c < n; ++c) {
      char32_t cp = 0;
      const size_t k = utf8_decode(line, i, cp);
      const size_t next = i + (k == 0 ? 1 : k);
      out.x[c + 1] = out.x[c] + width_of(line.substr(i, next - i));
      out.span[c] = {out.x[c], out.x[c + 1]};
      i = next;
    }
    out.width = out.x[n];
    return out;
  }
  out.shaped = true;
  out.rtl = paragraph_rtl(chars);
  float left = 0.0f;
  for (const VisualCluster& c : clusters) {
    out.shown += c.shown;
    const float right = left + width_of(c.shown);
    const size_t end = std::min<size_t>(c.start + c.count, n);
    if (c.start < n) {
      out.x[c.start] = c.rtl ? right : left;
      for (size_t k = c.start + 1; k < end; ++k) out.stop[k] = false;
      for (size_t k = c.start; k < end; ++k) out.span[k] = {left, right};
    }
    if (end == n) out.x[n] = c.rtl ? left : right;
    left = right;
  }
  out.width = left;
  return out;
}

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

size_t nearest_stop(const ShownLine& line, float x) {
  size_t best = 0;
  for (size_t p = 0; p < line.x.size(); ++p) {
    if (line.stop[p] && std::fabs(line.x[p] - x) < std::fabs(line.x[best] - x)) best = p;
  }
  return best;
}

size_t visual_line_edge(const ShownLine& line, bool end) {
  // The right end for the end of a left-to-right line and the start of a right-to-left one.
  const bool right = end != line.rtl;
  size_t best = end ? line.x.size() - 1 : 0;
  for (size_t p = 0; p < line.x.size(); ++p) {
    if (!line.stop[p]) continue;
    const float d = right ? line.x[p] - line.x[best] : line.x[best] - line.x[p];
    // Of two positions drawn at the edge, the one nearer the line's start (end) in the text.
    if (d > 0.5f || (std::fabs(d) <= 0.5f && (end ? p > best : p < best))) best = p;
  }
  return best;
}

size_t visual_word_step(const ShownLine& line, size_t at, bool right) {
  const float from = line.x[at];
  size_t best = at;
  const auto consider = [&](size_t p) {
    const float d = right ? line.x[p] - from : from - line.x[p];
    if (d <= 0.5f) return;
    if (best == at || (right ? line.x[p] < line.x[best] : line.x[p] > line.x[best])) best = p;
  };
  for (size_t p = 0; p < line.word.size(); ++p) {
    if (line.stop[p] && line.word[p] && (p == 0 || !line.word[p - 1])) consider(p);
  }
  // The line's own end on that side, past the last word.
  const size_t edge = visual_line_edge(line, right != line.rtl);
  consider(edge);
  return best;
}

std::pair<size_t, size_t> word_at(const ShownLine& line, float x) {
  const size_t n = line.span.size();
  if (n == 0) return {0, 0};
  size_t c = 0;
  float gap = FLT_MAX;
  for (size_t k = 0; k < n; ++k) {
    const auto [a, b] = line.span[k];
    const float d = x < a ? a - x : (x > b ? x - b : 0.0f);
    if (d < gap) {
      gap = d;
      c = k;
    }
  }
  size_t first = c, last = c + 1;
  while (first > 0 && line.word[first - 1] == line.word[c]) --first;
  while (last < n && line.word[last] == line.word[c]) ++last;
  return {first, last};
}

std::pair<size_t, size_t> FieldLines::locate(size_t pos) const {
  size_t l = 0;
  while (l + 1 < first.size() && first[l + 1] <= pos) ++l;
  return {l, std::min(pos - first[l], lines[l].x.size() - 1)};
}

FieldLines field_lines(std::string_view text, bool align) {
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
  if (align && f.shaped) {
    float widest = 0.0f;
    for (const ShownLine& l : f.lines) widest = std::fmax(widest, l.width);
    for (ShownLine& l : f.lines) {
      if (!l.rtl) continue;
      l.offset = widest - l.width;
      for (float& x : l.x) x += l.offset;
      for (auto& [a, b] : l.span) {
        a += l.offset;
        b += l.offset;
      }
    }
  }
  return f;
}

size_t caret_target(const FieldLines& f, size_t cursor, CaretKey key, float column) {
  const auto [l, p] = f.locate(cursor);
  const ShownLine& line = f.lines[l];
  switch (key) {
    case CaretKey::Left: return f.first[l] + visual_step(line, p, false);
    case CaretKey::Right: return f.first[l] + visual_step(line, p, true);
    case CaretKey::WordLeft: return f.first[l] + visual_word_step(line, p, false);
    case CaretKey::WordRight: return f.first[l] + visual_word_step(line, p, true);
    case CaretKey::Home: return f.first[l] + visual_line_edge(line, false);
    case CaretKey::End: return f.first[l] + visual_line_edge(line, true);
    case CaretKey::Up:
    case CaretKey::Down: {
      const bool up = key == CaretKey::Up;
      if (up ? l == 0 : l + 1 >= f.lines.size()) return cursor;
      const size_t to = up ? l - 1 : l + 1;
      return f.first[to] + nearest_stop(f.lines[to], column);
    }
  }
  return cursor;
}

// Whether text that needs shaping comes into the active field within this frame, inside the
// toolkit's field, before it draws: pasted, or brought back by undo or redo. Then the field is
// hidden already in this frame instead of showing that text once in stored order.
bool shaped_text_arrives(const ImGuiInputTextState& state) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool paste = (io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(ImGuiKey_V)) ||
                     (io.KeyShift && !io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_Insert));
  if (paste) {
    const char* clip = ImGui::GetClipboardText();
    return clip != nullptr && any_shaped(clip);
  }
  const bool history = io.KeyCtrl && !io.KeyAlt && (ImGui::IsKeyPressed(ImGuiKey_Z) || ImGui::IsKeyPressed(ImGuiKey_Y));
  if (!history) return false;
  for (const ImWchar c : state.Stb.undostate.undo_char) {
    if (needs_shaping(static_cast<char32_t>(c))) return true;
  }
  return false;
}

ShapedField begin_shaped_field(const char* label, std::string_view text, const ShapedFieldLook& look, bool editable,
                               bool secret) {
  ShapedField f;
  if (secret) return f;
  f.id = ImGui::GetID(label);
  f.window = ImGui::GetCurrentWindow();
  f.ink = ImGui::GetColorU32(ImGuiCol_Text);
  f.selected = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  f.keys = editable;
  f.look = look;
  // Most fields hold nothing to shape: they are measured no further.
  if (any_shaped(text)) f.before = field_lines(text, look.align);
  const bool active = ImGui::GetActiveID() == f.id;
  ImGuiInputTextState* state = active ? ImGui::GetInputTextState(f.id) : nullptr;
  f.hidden = f.before.shaped ||
             (active && editable && (typing_shaped() || (state != nullptr && shaped_text_arrives(*state))));
  // The caret keys move the caret on the screen, in the visual order of the line; the toolkit
  // would move it by stored characters.
  if (f.before.shaped && state != nullptr && editable) {
    const ImGuiIO& io = ImGui::GetIO();
    const auto [l, p] = f.before.locate(static_cast<size_t>(state->Stb.cursor));
    const bool line_shaped = f.before.lines[l].shaped;
    std::optional<CaretKey> key;
    ImGuiKey pressed = ImGuiKey_None;
    if (!io.KeySuper && !io.KeyAlt) {
      if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow)) {
        pressed = ImGuiKey_LeftArrow;
        key = io.KeyCtrl ? CaretKey::WordLeft : CaretKey::Left;
      } else if (ImGui::IsKeyPressed(ImGuiKey_RightArrow)) {
        pressed = ImGuiKey_RightArrow;
        key = io.KeyCtrl ? CaretKey::WordRight : CaretKey::Right;
      } else if (look.multiline && !io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_UpArrow)) {
        pressed = ImGuiKey_UpArrow;
        key = CaretKey::Up;
      } else if (look.multiline && !io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_DownArrow)) {
        pressed = ImGuiKey_DownArrow;
        key = CaretKey::Down;
      } else if (!io.KeyCtrl && line_shaped && ImGui::IsKeyPressed(ImGuiKey_Home)) {
        key = CaretKey::Home;
      } else if (!io.KeyCtrl && line_shaped && ImGui::IsKeyPressed(ImGuiKey_End)) {
        key = CaretKey::End;
      }
    }
    // Up and Down go by the screen in the whole field once a line needs shaping; the others
    // only on such a line.
    const bool vertical = key == CaretKey::Up || key == CaretKey::Down;
    if (key && (line_shaped || vertical)) {
      const size_t cursor = static_cast<size_t>(state->Stb.cursor);
      // A run of Up and Down keeps the column it started in.
      float column = f.before.lines[l].x[p];
      if (vertical && state->Stb.has_preferred_x) column = state->Stb.preferred_x;
      const int to = static_cast<int>(caret_target(f.before, cursor, *key, column));
      if (*key == CaretKey::Home || *key == CaretKey::End) {
        // The toolkit owns these keys and moves the caret first; it is put right after it.
        f.edge_to = to;
        f.edge_shift = io.KeyShift;
      } else {
        if (io.KeyShift) {
          if (!state->HasSelection()) state->Stb.select_start = state->Stb.cursor;
          state->Stb.select_end = to;
        } else {
          state->Stb.select_start = state->Stb.select_end = to;
        }
        state->Stb.cursor = to;
        state->Stb.has_preferred_x = vertical ? 1 : 0;
        state->Stb.preferred_x = column;
        state->CursorAnimReset();
        state->CursorFollow = true;  // a field that scrolls keeps the caret in sight
        ImGui::SetKeyOwner(pressed, ImGui::GetID("##visual_caret"), ImGuiInputFlags_LockThisFrame);
      }
    }
  }
  if (f.edge_to >= 0) {
    f.edge_select_start = state->HasSelection() ? state->Stb.select_start : state->Stb.cursor;
  }
  if (f.hidden) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
    // The toolkit decides on its hint before it takes the typed characters.
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, IM_COL32(0, 0, 0, 0));
  }
  return f;
}

void end_shaped_field(const ShapedField& f, std::string_view text) {
  if (f.id == 0) return;
  const ShapedFieldLook& look = f.look;
  if (f.hidden) ImGui::PopStyleColor(3);
  // Text that came to need shaping within the frame without a character typed (pasted) was
  // shown by the toolkit in this frame; the next one hides it. Once hidden for the frame, the
  // text is drawn here even when it needs shaping no longer.
  if (!f.hidden) return;
  const FieldLines shown = field_lines(text, look.align);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 frame_min = ImGui::GetItemRectMin(), frame_max = ImGui::GetItemRectMax();

  // A field of several lines is a child window of its own, drawn over its parent with its
  // background: its text is drawn into it. It scrolls up and down as the toolkit scrolls it.
  ImGuiWindow* draw_window = f.window;
  ImVec4 clip(frame_min.x, frame_min.y, frame_max.x, frame_max.y);
  float scroll_y = 0.0f;
  float inner_width = frame_max.x - frame_min.x;
  if (look.multiline) {
    ImGuiWindow* child = f.window->DC.ChildWindows.empty() ? nullptr : f.window->DC.ChildWindows.back();
    if (child == nullptr || child->ChildId != f.id) return;
    draw_window = child;
    scroll_y = child->Scroll.y;
    inner_width -= child->ScrollbarSizes.x;
    clip = ImVec4(child->InnerClipRect.Min.x, child->InnerClipRect.Min.y, child->InnerClipRect.Max.x,
                  child->InnerClipRect.Max.y);
  }
  const bool active = ImGui::GetActiveID() == f.id;
  ImGuiInputTextState* state = active ? ImGui::GetInputTextState(f.id) : nullptr;
  const float line_h = ImGui::GetFontSize();
  if (state != nullptr && f.edge_to >= 0) {
    state->Stb.cursor = state->Stb.select_end = f.edge_to;
    state->Stb.select_start = f.edge_shift ? f.edge_select_start : f.edge_to;
    state->Stb.has_preferred_x = 0;
    state->CursorAnimReset();
  }

  // The sideways scroll follows the caret on the screen, in steps of a quarter of the width as
  // the toolkit's does; it is kept with the field's window, and only while the field is in use.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID scroll_key = ImHashStr("##visual_scroll", 0, f.id);
  float scroll_x = 0.0f;
  if (state != nullptr && look.scrolls) {
    scroll_x = storage->GetFloat(scroll_key, 0.0f);
    const float cx = caret_x(shown, static_cast<size_t>(state->Stb.cursor));
    const float step = inner_width * 0.25f;
    const float visible = inner_width - look.margin.x;
    if (cx < scroll_x) {
      scroll_x = std::floor(std::max(0.0f, cx - step));
    } else if (cx - visible >= scroll_x) {
      scroll_x = std::floor(cx - visible + step);
    }
  }
  storage->SetFloat(scroll_key, scroll_x);
  const ImVec2 origin(frame_min.x + look.margin.x - scroll_x, frame_min.y + look.margin.y - scroll_y);

  // The mouse: a click puts the caret at the nearest position on the screen, a Shift+click or a
  // drag moves the selection's end there (its start stays where the toolkit put it), a double
  // click selects the word drawn under the pointer. A click that selects all and a triple click
  // (the line) stay the toolkit's.
  if (state != nullptr && !state->SelectedAllMouseLock) {
    const bool hovered = ImGui::IsItemHovered() && io.MouseClicked[0];
    const bool click = hovered && io.MouseClickedCount[0] == 1;
    const bool word = hovered && io.MouseClickedCount[0] == 2;
    const bool drag = !io.MouseClicked[0] && io.MouseDown[0] && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f);
    const ImVec2 m = io.MousePos;
    const size_t l = look.multiline ? std::min(static_cast<size_t>(std::max((m.y - origin.y) / line_h, 0.0f)),
                                               shown.lines.size() - 1)
                                    : 0;
    if (word && shown.lines[l].shaped) {
      const auto [a, b] = word_at(shown.lines[l], m.x - origin.x);
      state->Stb.select_start = static_cast<int>(shown.first[l] + a);
      state->Stb.cursor = state->Stb.select_end = static_cast<int>(shown.first[l] + b);
      state->Stb.has_preferred_x = 0;
    } else if (click || drag) {
      const int to = static_cast<int>(shown.first[l] + nearest_stop(shown.lines[l], m.x - origin.x));
      if (click && !io.KeyShift) {
        state->Stb.cursor = to;
        state->ClearSelection();
      } else {
        state->Stb.cursor = state->Stb.select_end = to;
      }
      state->Stb.has_preferred_x = 0;
    }
  }

  ImDrawList* dl = draw_window->DrawList;
  dl->PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.z, clip.w), !look.multiline);
  // The selection's rectangles reach a little above and below a single line, as the toolkit's.
  const float sel_up = look.multiline ? 0.0f : -1.0f, sel_down = look.multiline ? 0.0f : 2.0f;
  if (state != nullptr && state->HasSelection()) {
    const size_t a = static_cast<size_t>(std::min(state->Stb.select_start, state->Stb.select_end));
    const size_t b = static_cast<size_t>(std::max(state->Stb.select_start, state->Stb.select_end));
    for (size_t l = 0; l < shown.lines.size(); ++l) {
      const ShownLine& line = shown.lines[l];
      const float y = origin.y + line_h * static_cast<float>(l);
      for (size_t c = 0; c < line.span.size(); ++c) {
        const size_t at = shown.first[l] + c;
        if (at < a || at >= b) continue;
        dl->AddRectFilled(ImVec2(origin.x + line.span[c].first, y + sel_up),
                          ImVec2(origin.x + line.span[c].second, y + line_h + sel_down), f.selected);
      }
    }
  }
  for (size_t l = 0; l < shown.lines.size(); ++l) {
    const std::string& t = shown.lines[l].shown;
    // The joined forms are characters of their own, which the atlas takes in once noted.
    note_drawn_text(t);
    dl->AddText(ImGui::GetFont(), line_h,
                ImVec2(origin.x + shown.lines[l].offset, origin.y + line_h * static_cast<float>(l)), f.ink, t.data(),
                t.data() + t.size());
  }
  // The caret, blinking as the toolkit's: shown 0.8 s of every 1.2 s after the last change.
  if (state != nullptr) {
    const auto [l, p] = shown.locate(static_cast<size_t>(state->Stb.cursor));
    const float x = std::floor(origin.x + shown.lines[l].x[p]);
    const float y = std::floor(origin.y + line_h * static_cast<float>(l));
    const bool visible = !io.ConfigInputTextCursorBlink || state->CursorAnim <= 0.0f ||
                         std::fmod(state->CursorAnim, 1.2f) <= 0.8f;
    if (visible) dl->AddLine(ImVec2(x, y + 0.5f), ImVec2(x, y + line_h - 1.5f), f.ink);
    if (f.keys) {
      g.PlatformImeData.WantVisible = true;
      g.PlatformImeData.InputPos = ImVec2(x - 1.0f, y);
      g.PlatformImeData.InputLineHeight = line_h;
    }
  }
  dl->PopClipRect();
}

}  // namespace tavrin::ui
