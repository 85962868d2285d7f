// The text of an input field as the shared text layout shows it. The toolkit draws characters
// from left to right in the order they are stored; a line with right-to-left or joined text
// (text/shaping.h) must be shown in visual order and joined forms instead. For such a field the
// toolkit keeps the text and its editing, drawn invisibly, and this draws the text, the caret
// and the selection over it, and places the caret by the screen for the left and right arrows,
// a click, a Shift+click and a drag. A field whose text needs no shaping is left to the toolkit
// exactly as it is.
//
// Use: `begin_shaped_field` right before the toolkit's field is submitted, `end_shaped_field`
// right after it (a frame in progress is needed). Positions are in characters, as the toolkit's
// caret counts them.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiWindow;

namespace tavrin::ui {

// A line of a field as shown in the current font: for each caret position (0 … the line's
// characters) its x from the line's start. A line that needs shaping stands in visual order,
// so its positions do not grow with the characters: they are found cluster by cluster.
struct ShownLine {
  std::string shown;       // what is drawn, from left to right
  std::vector<float> x;    // per caret position
  std::vector<bool> stop;  // whether the caret may stand there (not inside a ligature)
  std::vector<std::pair<float, float>> span;  // per character, the x range its cluster covers
  bool shaped = false;
};
ShownLine shown_line(std::string_view line);

// The caret position one step to the left or right of `at` on the screen: the nearest stop
// beyond it; `at` itself at the line's visual end.
size_t visual_step(const ShownLine& line, size_t at, bool right);
// The stop nearest to `x`.
size_t nearest_stop(const ShownLine& line, float x);

// A field's content as lines, and where a position of the whole text lies in them.
struct FieldLines {
  std::vector<ShownLine> lines;
  std::vector<size_t> first;  // the first character of each line in the whole text
  bool shaped = false;        // some line needs shaping
  std::pair<size_t, size_t> locate(size_t pos) const;  // line, position in it
};
FieldLines field_lines(std::string_view text);

// How the field's text stands in its frame.
struct ShapedFieldLook {
  ImVec2 margin{0.0f, 0.0f};  // from the frame's top-left corner to the first line's
  bool multiline = false;
  bool scrolls = true;        // the line scrolls sideways to keep the caret in sight
};

// One field in one frame, between the two calls.
struct ShapedField {
  ImGuiID id = 0;
  FieldLines before;        // the text as it was before the field was submitted
  bool hidden = false;      // the toolkit's text, caret and selection are drawn invisibly
  bool keys = false;        // the arrow keys may be taken
  ImU32 ink = 0;
  ImU32 selected = 0;
  ImGuiWindow* window = nullptr;
};

// `label` is the field's identity as given to the toolkit; `editable` is false for a read-only
// or secret field, whose keys stay with the toolkit (a secret is never shaped: it shows no text).
ShapedField begin_shaped_field(const char* label, std::string_view text, bool editable = true, bool secret = false);
void end_shaped_field(const ShapedField& field, std::string_view text, const ShapedFieldLook& look);

}  // namespace tavrin::ui
