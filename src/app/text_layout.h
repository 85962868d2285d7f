// The text layout start-up and the canvas hand to the page model. Until text boxes are laid out
// for real, a box has no lines: it keeps its stored size and is not drawn as a texture.
#pragma once

#include "model/text_layout.h"

namespace tavrin {

class NoTextLayout final : public TextLayouter {
 public:
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

inline const TextLayouter& app_text_layouter() {
  static const NoTextLayout layout;
  return layout;
}

}  // namespace tavrin
