#include "app/frame_bodies.h"

#include "ui/page_damage_dialog.h"

namespace tavrin {

ui::FrameBodies frame_bodies(AppState& state) {
  (void)state;
  ui::FrameBodies bodies;

  // Canvas overlays.

  // Stamps panel.

  // Further-functions area (status corner and popover).

  // Pages panel.

  // Windows: library, file browser, page damage.
  bodies.windows.page_damage = [](float width, const PageLoadError& damage, ActionList& actions) {
    (void)ui::page_load_error_dialog(width, damage, actions);
  };

  return bodies;
}

}  // namespace tavrin
