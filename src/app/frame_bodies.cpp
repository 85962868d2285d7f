#include "app/frame_bodies.h"

#include "app/text_layout.h"
#include "ui/stamps_panel.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  (void)state;
  ui::FrameBodies bodies;

  // Canvas overlays.

  // Stamps panel.
  bodies.stamps_panel = [](UiState& ui, ActionList& actions, bool& close_request) {
    ui::stamps_panel(ui, actions, close_request, app_text_layouter());
  };

  // Further-functions area (status corner and popover).

  // Pages panel.

  // Windows: library, file browser, page damage.

  return bodies;
}

}  // namespace tavrin
