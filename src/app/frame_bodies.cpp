#include "app/frame_bodies.h"

#include "app/overlay_inputs.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  ui::FrameBodies bodies;

  // Canvas overlays.
  bodies.overlays = [&state](UiState& ui, ActionList& actions, const ui::FrameInputs&) {
    ui::draw_overlays(ui, actions, overlay_inputs(state));
  };

  // Stamps panel.

  // Further-functions area (status corner and popover).

  // Pages panel.

  // Windows: library, file browser, page damage.

  return bodies;
}

}  // namespace tavrin
