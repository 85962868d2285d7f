#include "platform/event_pump.h"

#include <SDL2/SDL.h>

namespace tavrin::platform {

void pump_window_events() { SDL_PumpEvents(); }

bool quit_is_queued() {
  SDL_Event events[64];
  // Only the kinds that can ask for an end are looked at; the rest stay unseen and queued.
  const int quits = SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT);
  if (quits > 0) return true;
  const int windows = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < windows; ++i) {
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  }
  const int keys = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
  for (int i = 0; i < keys; ++i) {
    const SDL_Keysym& k = events[i].key.keysym;
    if (k.sym == SDLK_q && (k.mod & KMOD_CTRL) != 0 && (k.mod & KMOD_ALT) == 0) return true;
  }
  return false;
}

}  // namespace tavrin::platform
