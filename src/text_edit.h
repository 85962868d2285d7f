// The text box being edited: the interface holds one from the first key until committing it
// (finish_active_edit) turns it into a stroke of its page. The layout that measures and places
// the box is the text module's; the storage side reaches it through TextBoxMeasurer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "page_records.h"
#include "stroke.h"

namespace tavrin {

struct TextEdit {
  std::string text;
  float size = 0.0f;  // page units
  float wrap_width = 0.0f;
  FontFamily font = FontFamily::Sans;
  Vec2 origin;  // where the box sits on its page, page units
  Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
  uint64_t page_id = 0;
  std::optional<uint64_t> stroke_id;  // the text box it edits; none for a new one
};

class TextBoxMeasurer {
 public:
  virtual ~TextBoxMeasurer() = default;
  // The text stroke of the edit, laid out, placed, coloured and with the id; none when the
  // text is empty after trimming white space.
  virtual std::optional<Stroke> measure_text_box(const TextEdit& edit, uint64_t stroke_id) const = 0;
};

}  // namespace tavrin
