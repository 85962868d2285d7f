#include "app/frame_bodies.h"

#include "ui/library_panel.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  (void)state;  // the bodies bound so far read the interface state alone
  ui::FrameBodies bodies;

  // Canvas overlays.

  // Stamps panel.

  // Further-functions area (status corner and popover).

  // Pages panel.

  // Windows: library, file browser, page damage.
  bodies.windows.library = [](float width, UiState& ui, ActionList& actions) { ui::library_panel(ui, width, actions); };

  return bodies;
}

}  // namespace tavrin
