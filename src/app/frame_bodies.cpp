#include "app/frame_bodies.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  (void)state;
  ui::FrameBodies bodies;

  // Canvas overlays.

  // Stamps panel.

  // Further-functions area (status corner and popover).

  // Pages panel.

  // Windows: library, file browser, page damage.

  return bodies;
}

}  // namespace tavrin
