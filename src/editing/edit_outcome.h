// What an editing operation changed beyond the document and the autosave queue, for its caller
// to act on. Editing never reaches the window: the app layer reads these flags once the
// operation has returned and sets the title first, then asks for a frame.
#pragma once

namespace tavrin {

struct [[nodiscard]] EditOutcome {
  bool title_changed = false;  // the title's page, page count or save status may read otherwise
  bool redraw = false;         // the canvas shows something new
  friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

}  // namespace tavrin
