// The text layout start-up and the canvas hand to the page model: the built-in faces' layout.
#pragma once

#include "text/text_layout.h"

namespace tavrin {

inline const TextLayouter& app_text_layouter() {
  static const BuiltinTextLayouter layout;
  return layout;
}

}  // namespace tavrin
