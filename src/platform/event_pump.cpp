#include "platform/event_pump.h"

#include <SDL2/SDL.h>

namespace tavrin::platform {

void pump_window_events() { SDL_PumpEvents(); }

}  // namespace tavrin::platform
