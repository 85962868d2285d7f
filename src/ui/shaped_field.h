// The text of an input field as the shared text layout shows it. The toolkit draws characters
// from left to right in the order they are stored; a line with right-to-left or joined text
// (text/shaping.h) must be shown in visual order and joined forms instead. For such a field the
// toolkit keeps the text and its editing, drawn invisibly, and this draws the text, the caret
// and the selection over it, and places the caret by the screen for the arrow keys (with Ctrl by
// words), Home and End, a click, a Shift+click, a drag and a double click. A field whose text
// needs no shaping is left to the toolkit exactly as it is.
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
  std::vector<bool> word;  // per character, whether it belongs to a word (not a space or a separator)
  float offset = 0.0f;     // where the drawing starts; part of `x` and `span`
  float width = 0.0f;      // from the line's start to its right end, without `offset`
  bool shaped = false;
  bool rtl = false;        // the paragraph reads from right to left
};
ShownLine shown_line(std::string_view line);

// The caret position one step to the left or right of `at` on the screen: the nearest stop
// beyond it; `at` itself at the line's visual end.
size_t visual_step(const ShownLine& line, size_t at, bool right);
// The stop nearest to `x`.
size_t nearest_stop(const ShownLine& line, float x);
// The start of the next word on the screen to the left or right of `at` (a word starts at its
// first character: the left edge of a left-to-right word, the right edge of a right-to-left
// one), else the line's end on that side.
size_t visual_word_step(const ShownLine& line, size_t at, bool right);
// Where a reader's line begins (Home) or ends (End): the left end of a left-to-right paragraph's
// line, the right end of a right-to-left one's, and the other way round for the end.
size_t visual_line_edge(const ShownLine& line, bool end);
// The characters [first, second) of the word (or run of spaces and separators) whose drawing
// covers `x`, or the character nearest to it.
std::pair<size_t, size_t> word_at(const ShownLine& line, float x);

// A field's content as lines, and where a position of the whole text lies in them.
struct FieldLines {
  std::vector<ShownLine> lines;
  std::vector<size_t> first;  // the first character of each line in the whole text
  bool shaped = false;        // some line needs shaping
  std::pair<size_t, size_t> locate(size_t pos) const;  // line, position in it
};
// `align`: the lines of right-to-left paragraphs end at the right end of the widest line.
FieldLines field_lines(std::string_view text, bool align = false);

// A key that moves the caret on the screen in a field of several lines.
enum class CaretKey : uint8_t { Left, Right, WordLeft, WordRight, Home, End, Up, Down };
// Where the key takes the caret from `cursor` (a position in the whole text). Up and Down go to
// the position nearest on the screen to `column` (an x) on the line above or below, or stay on
// the first and last line; the others stay on the caret's line. `column` is the caret's x when
// the key starts a run of Up and Down; it is kept, so that a short line on the way does not pull
// the caret aside.
size_t caret_target(const FieldLines& lines, size_t cursor, CaretKey key, float column);

// How the field's text stands in its frame.
struct ShapedFieldLook {
  ImVec2 margin{0.0f, 0.0f};  // from the frame's top-left corner to the first line's
  bool multiline = false;
  bool scrolls = true;        // the line scrolls sideways to keep the caret in sight
  bool align = false;         // right-to-left paragraphs end at the right end of the widest line
};

// One field in one frame, between the two calls.
struct ShapedField {
  ImGuiID id = 0;
  FieldLines before;        // the text as it was before the field was submitted
  bool hidden = false;      // the toolkit's text, caret and selection are drawn invisibly
  bool keys = false;        // the arrow keys may be taken
  ShapedFieldLook look;
  // Home or End pressed on a shaped line: where the caret goes once the toolkit (which owns
  // these keys) has moved it by the stored order; -1 for none.
  int edge_to = -1;
  bool edge_shift = false;
  int edge_select_start = 0;  // the selection's fixed end for a Shift+Home or Shift+End
  ImU32 ink = 0;
  ImU32 selected = 0;
  ImGuiWindow* window = nullptr;
};

// `label` is the field's identity as given to the toolkit; `editable` is false for a read-only
// or secret field, whose keys stay with the toolkit (a secret is never shaped: it shows no text).
ShapedField begin_shaped_field(const char* label, std::string_view text, const ShapedFieldLook& look,
                               bool editable = true, bool secret = false);
void end_shaped_field(const ShapedField& field, std::string_view text);

}  // namespace tavrin::ui
