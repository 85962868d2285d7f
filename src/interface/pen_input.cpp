/*
 * Turns tablet records into an ordered list of actions and keeps the pen's state between them. A
 * batch goes through order_pen_batch first, then record by record through pen_record_step, which
 * hands each one to pose, down, up, leave or button. What ties these together is PenState::touch:
 * down chooses it, pose acts by it, and up or leave ends it. Nothing is drawn or switched here;
 * the only thing changed besides the pen's state is the button list, which grows when a new button
 * is learned.
 */
#include "interface/pen_input.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

std::vector<PenRecord> order_pen_batch(const std::vector<PenRecord>& events) {
  std::vector<PenRecord> out;
  out.reserve(events.size());
  // At most one Down waits here. In, Down, Pose, Up comes out as In, Pose, Down, Up; with Down,
  // Down, Pose the first Down goes out before the second begins to wait. No record is lost or
  // doubled.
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

// Needs b between 1 and 63: a shift by 64 would be undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
  uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
           v3 = 0x7465646279746573ull;
  // One SipHash round. The order of the steps and the wrapping 64-bit sums are part of the result,
  // so any change here would give known buttons new ids.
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
  // Built by value, so the machine's byte order does not matter: code 1 gives 0x0400000000000001.
  const uint64_t m = uint64_t{code} | (uint64_t{4} << 56);
  s.v3 ^= m;
  s.round();
  s.v0 ^= m;
  // Marks the end of the message; the three rounds after it are the "3" of SipHash-1-3, the single
  // one above is the "1".
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

ButtonPress press_stylus_button(std::vector<StylusButton>& buttons, uint64_t id) {
  const auto it = std::find_if(buttons.begin(), buttons.end(), [id](const StylusButton& b) { return b.id == id; });
  if (it != buttons.end()) return ButtonPress{it->action, static_cast<size_t>(it - buttons.begin()), false};
  // With a full list an unknown button still erases, but it has no row to light and nothing to
  // save.
  if (buttons.size() >= kMaxStylusButtons) return ButtonPress{StylusAction::Erase, std::nullopt, false};
  buttons.push_back(StylusButton{id, StylusAction::Erase});
  return ButtonPress{StylusAction::Erase, buttons.size() - 1, true};
}

namespace {

using Actions = std::vector<pen::Action>;

Vec2 logical(const PenState& pen, const PenContext& c) {
  // A scale of zero, below zero or NaN counts as 1, so the division stays defined.
  const float s = c.scale > 0.0f ? c.scale : 1.0f;
  return Vec2{pen.position.x / s, pen.position.y / s};
}

// Erase has no tool here: down and button handle it through the touch, and the chosen tool stays
// as it is.
std::optional<Tool> tool_of(StylusAction action) {
  switch (action) {
    case StylusAction::Select: return Tool::Select;
    case StylusAction::Highlighter: return Tool::Highlighter;
    case StylusAction::Pen: return Tool::Pen;
    default: return std::nullopt;
  }
}

// An unset function counts as "no"; calling an empty std::function would throw.
bool asks(const std::function<bool(Vec2)>& probe, Vec2 at) { return probe && probe(at); }

void pose(PenState& pen, const PenRecord& r, const PenContext& c, Actions& out) {
  // Stored in screen pixels. A Down reads this position and not its own x and y, which is why the
  // Pose has to be handled first.
  pen.position = Vec2{r.x * c.scale, r.y * c.scale};
  if (r.raw_pressure) {
    const float raw = *r.raw_pressure;
    // The curve is applied once, here, and strokes take the stored result. A value that is not
    // finite becomes 0, while the action below carries the reading as it came.
    pen.pressure = std::isfinite(raw) ? pressure_curve_value(c.curve, raw) : 0.0f;
    out.push_back(pen::RawPressure{raw});
  }
  const PenTouch t = pen.touch;
  // While the tip draws, erases, selects or pans, the interface's pointer is left where it was.
  if (t == PenTouch::Interface || t == PenTouch::None || t == PenTouch::MakeSpace) {
    out.push_back(pen::Pointer{pen::PointerKind::Move, logical(pen, c)});
  }
  switch (t) {
    case PenTouch::Pan:
      out.push_back(pen::PanBy{Vec2{pen.position.x - pen.pan_from.x, pen.position.y - pen.pan_from.y}});
      // Moving the start along makes each step relative to the last: positions 100, 110, 125 give
      // 10 and then 15.
      pen.pan_from = pen.position;
      break;
    case PenTouch::MakeSpace: out.push_back(pen::MakeSpaceMove{pen.position}); break;
    case PenTouch::Erase:
      out.push_back(pen::Hover{pen.position});
      out.push_back(pen::EraseAt{pen.position});
      break;
    case PenTouch::Select: out.push_back(pen::SelectMove{pen.position}); break;
    case PenTouch::Stroke: out.push_back(pen::StrokeExtend{pen.position, pen.pressure}); break;
    default: break;  // hovering, or the interface's
  }
}

// Decides what the touch will be, first match wins: the suggestion, the interface, panning when
// read-only, then the tool. The early returns matter, as they keep a tap on a panel from also
// drawing on the page beneath it.
void down(PenState& pen, const PenRecord& r, const PenContext& c, Actions& out) {
  const Vec2 at = logical(pen, c);
  if (!c.read_only && asks(c.on_suggestion, at)) {
    out.push_back(pen::AcceptSuggestion{at});
    // No press is sent for an accepted suggestion, but its Up still sends a Release.
    pen.touch = PenTouch::Interface;
    return;
  }
  if (asks(c.on_interface, at)) {
    out.push_back(pen::Pointer{pen::PointerKind::Move, at});
    out.push_back(pen::Pointer{pen::PointerKind::Press, at});
    pen.touch = PenTouch::Interface;
    return;
  }
  if (c.read_only) {
    out.push_back(pen::PanStart{});
    pen.pan_from = pen.position;
    pen.touch = PenTouch::Pan;
    return;
  }
  out.push_back(pen::Hover{pen.position});
  // The tool of this touch: the eraser end always erases, a held button lends its action.
  bool erase = r.eraser;
  Tool tool = c.tool;
  // A held button comes before the selection test, so with one held the selection is neither
  // worked nor cleared here.
  if (!erase && pen.held_button) {
    const StylusAction action = pen.held_button->action;
    if (action == StylusAction::Erase) erase = true;
    if (const std::optional<Tool> lent = tool_of(action)) tool = *lent;
  } else if (!erase && c.has_selection &&
             (tool == Tool::Pen || tool == Tool::Highlighter || tool == Tool::Shape)) {
    // The pen on the selection works it; elsewhere the selection goes and the pen draws.
    if (asks(c.on_selection, pen.position)) {
      tool = Tool::Select;
    } else {
      out.push_back(pen::ClearSelection{});
    }
  }
  // The lent tool is chosen before the touch begins, and the old one is remembered for end_touch.
  // This also covers Select taken for a pen that lands on the selection. Erasing skips it and
  // changes no tool.
  if (!erase && tool != c.tool) {
    pen.restore_tool = c.tool;
    out.push_back(pen::ChooseTool{tool});
  }
  if (erase || tool == Tool::Eraser) {
    pen.touch = PenTouch::Erase;
    out.push_back(pen::EraseAt{pen.position});
    return;
  }
  switch (tool) {
    case Tool::Pen:
    case Tool::Highlighter:
    case Tool::Shape:
      pen.touch = PenTouch::Stroke;
      out.push_back(pen::StrokeBegin{pen.position, pen.pressure});
      break;
    case Tool::Select:
      pen.touch = PenTouch::Select;
      out.push_back(pen::SelectPress{pen.position});
      break;
    // Done in one step: touch stays None, so later poses only hover and the Up has nothing to end.
    case Tool::Text: out.push_back(pen::PlaceText{pen.position}); break;
    case Tool::MakeSpace:
      pen.touch = PenTouch::MakeSpace;
      out.push_back(pen::MakeSpaceBegin{pen.position});
      break;
    default: break;
  }
}

// Ends what the tip was doing; `lifted`: the tip went up (a last point, a fling) rather than
// the pen leaving.
void end_touch(PenState& pen, bool lifted, Actions& out) {
  switch (pen.touch) {
    case PenTouch::Pan: out.push_back(pen::PanEnd{lifted}); break;
    case PenTouch::Erase: out.push_back(pen::EraseEnd{}); break;
    case PenTouch::MakeSpace: out.push_back(pen::MakeSpaceEnd{}); break;
    case PenTouch::Select: out.push_back(pen::SelectRelease{}); break;
    case PenTouch::Stroke:
      // The pressure is the last stored one, since Up and Out records bring none.
      out.push_back(pen::StrokeEnd{lifted ? std::optional<Vec2>(pen.position) : std::nullopt, pen.pressure});
      break;
    default: break;
  }
  pen.touch = PenTouch::None;
  // Comes after the end action, so a lent tool is still the chosen one while its own stroke or
  // selection is finished.
  if (pen.restore_tool) {
    out.push_back(pen::ChooseTool{*pen.restore_tool});
    pen.restore_tool.reset();
  }
}

void up(PenState& pen, const PenContext& c, Actions& out) {
  if (pen.touch == PenTouch::Interface) {
    pen.touch = PenTouch::None;
    out.push_back(pen::Pointer{pen::PointerKind::Release, logical(pen, c)});
    return;
  }
  end_touch(pen, true, out);
}

// The pen going out of range may come without an Up, so whatever is still running is ended here, a
// stroke without a last point and a pan without a fling.
void leave(PenState& pen, const PenRecord& r, const PenContext& c, Actions& out) {
  if (pen.near) out.push_back(pen::Left{});
  pen.near = false;
  if (pen.touch == PenTouch::Interface) {
    // Cleared first, so end_touch below adds no second ending.
    pen.touch = PenTouch::None;
    out.push_back(pen::Pointer{pen::PointerKind::Release, logical(pen, c)});
    out.push_back(pen::Pointer{pen::PointerKind::Gone, logical(pen, c)});
  }
  // An Out from another tool than the one in range stops here and leaves the touch and the held
  // button alone. A repeated Out stops here too, as the key is gone by then.
  if (pen.tool_key != r.tool_key) return;
  pen.tool_key.reset();
  end_touch(pen, false, out);
  if (pen.held_button) out.push_back(pen::LightButton{std::nullopt});
  pen.held_button.reset();
}

void button(PenState& pen, const PenRecord& r, const PenContext& c, std::vector<StylusButton>& buttons, Actions& out) {
  if (r.pressed) {
    const ButtonPress p = press_stylus_button(buttons, r.button_id);
    if (p.learned) out.push_back(pen::ButtonsLearned{});
    // Keeps the id along with the action, so that only this button's release clears it. A second
    // button pressed meanwhile takes its place.
    pen.held_button = StylusButton{r.button_id, p.action};
    out.push_back(pen::LightButton{p.row});
    // Erase pressed in the middle of a stroke: the stroke goes, the rest of the touch erases.
    if (p.action == StylusAction::Erase && pen.touch == PenTouch::Stroke) {
      out.push_back(pen::StrokeAbandon{});
      // The next Pose then sends EraseAt, without a new Down.
      pen.touch = PenTouch::Erase;
    }
    return;
  }
  if (pen.held_button && pen.held_button->id == r.button_id) {
    pen.held_button.reset();
    out.push_back(pen::LightButton{std::nullopt});
  }
  const auto it = std::find_if(buttons.begin(), buttons.end(), [&](const StylusButton& b) { return b.id == r.button_id; });
  // Looked up again at release. A button missing from the list counts as erasing, just as
  // press_stylus_button treats it.
  const bool erases = it == buttons.end() || it->action == StylusAction::Erase;
  // The eraser end and the Eraser tool erase without any button, so in those cases the touch goes
  // on. Otherwise it drops to None with the tip still down, and the poses that follow only hover.
  if (erases && !r.eraser && c.tool != Tool::Eraser && pen.touch == PenTouch::Erase) {
    pen.touch = PenTouch::None;
    out.push_back(pen::EraseEnd{});
  }
}

}  // namespace

std::vector<pen::Action> pen_record_step(PenState& pen, const PenRecord& r, const PenContext& c,
                                         std::vector<StylusButton>& buttons) {
  Actions out;
  const bool arrives = r.kind == PenRecordKind::In || r.kind == PenRecordKind::Down || r.kind == PenRecordKind::Pose;
  // Must come before the switch, which sets `near`: this way the arrival is reported once and
  // ahead of the record's own actions. Up, Out and Button do not count as arriving.
  if (!pen.near && arrives) out.push_back(pen::Arrived{});
  switch (r.kind) {
    case PenRecordKind::In:
      pen.near = true;
      pen.tool_key = r.tool_key;
      break;
    case PenRecordKind::Pose:
      pen.near = true;
      pose(pen, r, c, out);
      break;
    case PenRecordKind::Down:
      pen.near = true;
      pen.tool_key = r.tool_key;
      down(pen, r, c, out);
      break;
    case PenRecordKind::Up: up(pen, c, out); break;
    case PenRecordKind::Out: leave(pen, r, c, out); break;
    case PenRecordKind::Button: button(pen, r, c, buttons, out); break;
  }
  return out;
}

}  // namespace tavrin
