// The editing the application holds open between events: the selection, what it remembers of
// its own last copy, a make-space drag, the text box being edited and the text tool's settings,
// the resting stroke's shape snap and the math assistant. Plain data on the UI thread.
#pragma once

#include <cstddef>
#include <optional>

#include "editing/clipboard.h"
#include "editing/make_space.h"
#include "editing/math_assist.h"
#include "editing/selection.h"
#include "editing/text_boxes.h"
#include "geometry/vocabulary.h"

namespace tavrin {

struct EditingState {
  Selection selection;
  ClipboardState clipboard;  // what the program remembers of its own last copy
  MakeSpaceDrag make_space_drag;
  std::optional<OpenTextBox> open_text;  // the text box being edited
  TextToolSettings text_tool;
  bool finish_text_edit = false;  // Escape asks the next frame to commit the text box being edited
  // The shape snap of the live stroke: whether it snapped and to what. The live stroke's point
  // count when the resting snap last found no figure: the same points are not recognised again
  // while the pointer keeps resting.
  bool shape_snapped = false;
  std::optional<RecognizedShape> pending_shape;
  std::optional<size_t> snap_failed_at;
  MathAssistState math_assist;
};

}  // namespace tavrin
