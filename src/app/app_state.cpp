#include "app/app_state.h"

namespace tavrin {

AppState::~AppState() {
  gui.reset();
  // The state's window handle goes first; the window itself stays until the canvas, which
  // holds the other handle, has released its GPU objects.
  window.reset();
  canvas.reset();
}

}  // namespace tavrin
