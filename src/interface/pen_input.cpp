#include "interface/pen_input.h"

#include <algorithm>

namespace tavrin {

std::vector<PenRecord> order_pen_batch(const std::vector<PenRecord>& events) {
  std::vector<PenRecord> out;
  out.reserve(events.size());
  std::optional<PenRecord> held;
  for (const PenRecord& e : events) {
    if (e.kind == PenRecordKind::Pose) {
      out.push_back(e);
      if (held) out.push_back(*held), held.reset();
      continue;
    }
    if (held) out.push_back(*held), held.reset();
    if (e.kind == PenRecordKind::Down) {
      held = e;
    } else {
      out.push_back(e);
    }
  }
  if (held) out.push_back(*held);
  return out;
}

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
  uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
           v3 = 0x7465646279746573ull;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

}  // namespace

uint64_t stylus_button_id(uint32_t code) {
  // Zero keys leave the initial words as they are. The four bytes fit in the last block with
  // the message length in its top byte.
  Sip s;
  const uint64_t m = uint64_t{code} | (uint64_t{4} << 56);
  s.v3 ^= m;
  s.round();
  s.v0 ^= m;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

ButtonPress press_stylus_button(std::vector<StylusButton>& buttons, uint64_t id) {
  const auto it = std::find_if(buttons.begin(), buttons.end(), [id](const StylusButton& b) { return b.id == id; });
  if (it != buttons.end()) return ButtonPress{it->action, static_cast<size_t>(it - buttons.begin()), false};
  if (buttons.size() >= kMaxStylusButtons) return ButtonPress{StylusAction::Erase, std::nullopt, false};
  buttons.push_back(StylusButton{id, StylusAction::Erase});
  return ButtonPress{StylusAction::Erase, buttons.size() - 1, true};
}

}  // namespace tavrin
