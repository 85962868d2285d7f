// The tool as the interface chooses it: the tool, read-only mode, the line and fill style, the
// colour and width the pen, highlighter and text draw with, the text box being edited, the
// eraser's mode, the aspect lock, what the pen last reported and the recognition state shown.
// The slots and lists these are picked from are settings (settings/ui_settings.h). Plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "editing/eraser.h"
#include "editing/tool.h"
#include "model/page_records.h"
#include "ocr/ocr_status.h"
#include "settings/ui_settings.h"

namespace tavrin {

// The aspect-lock button: free or locked while something is selected.
enum class AspectLock : uint8_t { Free = 0, Locked = 1, NothingSelected = 2 };

// The text box being edited in place, as far as the tool panels touch it.
struct TextEdit {
  TextBox box;
  Rgba colour{};
  bool modified = false;
};

struct ToolChoice {
  Tool tool = Tool::Pen;
  bool read_only = false;
  // The owner of the open notebook when it is shared with this user for viewing only: the
  // view-only mode cannot be switched off, since nothing written there would reach anyone.
  std::optional<std::string> view_only_share;
  Rgba pen_colour = kDefaultPenSlots[0].color;
  float pen_width_mm = kDefaultPenSlots[0].width_mm;
  LineStyle line_style = LineStyle::Solid;
  FillStyle fill_style = FillStyle::None;
  Rgba highlighter_colour = kDefaultHighlighterColours[0];
  float highlighter_width_mm = 6.0f;
  Rgba text_colour = kDefaultTextColours[0];
  float text_size_pt = 12.0f;
  FontFamily font_family = FontFamily::Sans;
  std::optional<TextEdit> text_edit;
  bool refocus_edit = false;
  bool edit_has_keyboard = false;  // the text box editor's field had the keyboard in the last frame
  EraserMode eraser_mode = EraserMode::All;
  AspectLock aspect_lock = AspectLock::NothingSelected;
  std::optional<size_t> pressed_stylus_button;
  std::optional<float> last_pressure;  // raw pressure of the last pen sample
  OcrView ocr_view;  // the recognition state, copied from the application's every frame
};

}  // namespace tavrin
