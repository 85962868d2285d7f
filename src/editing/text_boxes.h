// Text boxes on the page: the text tool's click, which opens the box under the pointer or starts
// a new one there, and the placing of a finished text (the math assist's answer) beside the
// handwriting it answers. A text box is a stroke whose four points are its corners; typing and
// committing the open box belong to the editor (ActiveTextEdit).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "model/ports.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

// One typographic point in page units (the f32 nearest 254/72).
inline constexpr float kPageUnitsPerPoint = 3.5277777f;

// The box being edited, held by the UI state; none when no edit is open.
struct OpenTextBox {
  TextBox text;
  std::optional<Stroke> editing;  // a copy of the edited box's stroke; none for a new box
  uint64_t page_id = 0;
  Vec2 origin;                    // page position of the top-left corner
  Vec2 axis_x{1.0f, 0.0f};        // page vector of one text unit along the lines
  Vec2 axis_y{0.0f, 1.0f};        // and down the lines
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  std::array<uint8_t, 2> editor_flags{1, 0};  // the editor's own state; 1 and 0 when opened
};

// The text tool's settings in the UI state.
struct TextToolSettings {
  float size_pt = 12.0f;
  FontFamily font = FontFamily::Sans;
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
};

// A finished text to place beside handwriting.
struct TextPlacement {
  std::string text;
  uint64_t page_id = 0;
  float x = 0.0f;       // the left edge for the text
  float y = 0.0f;       // the vertical centre of the handwriting
  float height = 0.0f;  // the height of its characters
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
};

// Closing the open box: commits it as a stroke (or drops it) and shows the hidden stroke again.
class ActiveTextEdit {
 public:
  virtual ~ActiveTextEdit() = default;
  virtual void finish_active_edit(Document& doc, NotebookManifest& manifest, std::optional<OpenTextBox>& open) = 0;
};

// Lays a box out as the canvas shows it: LaTeX is typeset exactly in the Sans font.
TextLayoutMetrics layout_for_display(const TextLayouter& layouter, const TextBox& box);

// The text box stroke of an open box, with the given id; none when the content is only
// whitespace. Its corners are the origin plus the axes times the laid-out width and height.
std::optional<Stroke> measure_text_box(const OpenTextBox& open, uint64_t stroke_id, const TextLayouter& layouter);

// The text tool's click at a page point of the current page: finishes the open edit, then opens
// the topmost text box under the point or starts a new box there (nothing on a read-only page).
void place_text_at(Document& doc, NotebookManifest& manifest, std::optional<OpenTextBox>& open,
                   TextToolSettings& tool, ActiveTextEdit& editor, const TextLayouter& layouter,
                   PageRenderer& renderer, float x, float y);

// Adds the text as a new text box on the current page, its first baseline on the bottom of the
// handwriting, moved left near the right edge so that 300 units remain before 100 units inside
// it; nothing when the page is not the request's or is read-only, or the text is blank.
void place_recognised_text(const TextPlacement& request, Document& doc, NotebookManifest& manifest,
                           const TextLayouter& layouter, PageRenderer& renderer, AutosaveQueue& autosave);

}  // namespace tavrin
