#include "platform/logical_key.h"

#include <SDL2/SDL_keycode.h>

namespace tavrin::platform {
namespace {

// The UTF-8 form of a code point; empty for what is not one.
std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return {};
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

KeyPress logical_key(const KeyboardInput& input, bool shift) {
  switch (input.keycode) {
    case SDLK_ESCAPE: return {NamedKey::Escape, {}};
    case SDLK_TAB: return {NamedKey::Tab, {}};
    case SDLK_SPACE: return {NamedKey::Space, {}};
    case SDLK_END: return {NamedKey::End, {}};
    case SDLK_HOME: return {NamedKey::Home, {}};
    case SDLK_PAGEDOWN: return {NamedKey::PageDown, {}};
    case SDLK_PAGEUP: return {NamedKey::PageUp, {}};
    case SDLK_BACKSPACE: return {NamedKey::Backspace, {}};
    case SDLK_DELETE: return {NamedKey::Delete, {}};
    case SDLK_AC_BACK: return {NamedKey::BrowserBack, {}};
    default: break;
  }
  // Keys without a character carry their scancode with this bit; control characters (Enter,
  // arrows come as the former) are named keys too.
  if ((input.keycode & SDLK_SCANCODE_MASK) != 0 || input.keycode < 0x20 || input.keycode == 0x7F) {
    return {NamedKey::Other, {}};
  }
  uint32_t c = static_cast<uint32_t>(input.keycode);
  if (shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  return {NamedKey::None, utf8(c)};
}

}  // namespace tavrin::platform
