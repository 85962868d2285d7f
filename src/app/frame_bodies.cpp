#include "app/frame_bodies.h"

#include "app/text_layout.h"
#include "ui/pages_panel.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  (void)state;
  ui::FrameBodies bodies;

  // Canvas overlays.

  // Stamps panel.

  // Further-functions area (status corner and popover).

  // Pages panel.
  bodies.pages_panel = [](UiState& ui, ActionList& actions, const ui::FrameInputs& in) {
    ui::pages_panel(in.document, ui, actions, app_text_layouter());
  };

  // Windows: library, file browser, page damage.

  return bodies;
}

}  // namespace tavrin
