#include "app/held_input.h"

#include <utility>

namespace tavrin {
namespace {

bool is_escape(const SDL_Event& e) { return e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK; }

size_t held_count(const HeldTextInput& held) {
  const bool deletions = held.delete_before > 0 || held.delete_after > 0;
  return held.events.size() + (deletions ? 1 : 0);
}

HeldInputContext context_of(const AppState& state, HeldInputMoment moment) {
  const std::optional<OpenTextBox>& open = state.editing.open_text;
  const bool has_keyboard = state.ui.tools.edit_has_keyboard;
  HeldInputContext c;
  c.moment = moment;
  c.box_open = open.has_value();
  // A box the editor has not taken in yet (opened since the last frame) has no field yet: the
  // keyboard the editor had belongs to the box before it.
  c.box_has_keyboard = open && open->editor_flags[0] == 0 && has_keyboard;
  c.other_field_has_keyboard = state.gui && state.gui->text_input() && !has_keyboard;
  c.held = held_count(state.input.held_text);
  c.frames_held = state.input.held_text.frames;
  return c;
}

// Thrown away; but releases still reach the toolkit, so that no key whose press it saw stays
// down there.
void drop(HeldTextInput& held, Gui* gui) {
  const HeldTextInput dropped = std::exchange(held, {});
  if (!gui) return;
  for (const SDL_Event& e : dropped.events) {
    if (e.type == SDL_KEYUP) gui->process_event(e);
  }
}

void replay(HeldTextInput& held, Gui& gui) {
  const HeldTextInput waiting = std::exchange(held, {});
  for (const SDL_Event& e : waiting.events) gui.process_event(e);
  gui.add_delete_keys(waiting.delete_before, waiting.delete_after);
}

}  // namespace

void take_window_input(AppState& state, const SDL_Event& event) {
  if (!state.gui) return;
  HeldInputMoment moment{};
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: moment = is_escape(event) ? HeldInputMoment::Escape : HeldInputMoment::Key; break;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: moment = HeldInputMoment::Text; break;
    default: state.gui->process_event(event); return;
  }
  // Behind a press that waits, a key must not reach the toolkit before the press opened what it
  // opens. Bounded like the held text: beyond that, events go on at once.
  if (!state.input.held_pointer.empty() && state.input.behind_press.size() < kMaxHeldEvents) {
    state.input.behind_press.push_back(event);
    return;
  }
  switch (held_input_step(context_of(state, moment))) {
    case HeldInputStep::Hold: state.input.held_text.events.push_back(event); return;
    case HeldInputStep::Drop: drop(state.input.held_text, state.gui.get()); return;
    case HeldInputStep::Pass:
    case HeldInputStep::Keep:
    case HeldInputStep::Replay: state.gui->process_event(event); return;
  }
}

void release_input_behind_press(AppState& state) {
  if (!state.input.held_pointer.empty()) return;
  const std::vector<SDL_Event> waiting = std::exchange(state.input.behind_press, {});
  for (const SDL_Event& e : waiting) take_window_input(state, e);
}

void take_keyboard_deletions(AppState& state, uint32_t before, uint32_t after) {
  if (!state.gui || (before == 0 && after == 0)) return;
  HeldTextInput& held = state.input.held_text;
  switch (held_input_step(context_of(state, HeldInputMoment::Text))) {
    case HeldInputStep::Hold:
      held.delete_before += before;  // unsigned: wraps, and a frame takes a bounded number
      held.delete_after += after;
      return;
    case HeldInputStep::Drop: drop(held, state.gui.get()); return;
    case HeldInputStep::Pass:
    case HeldInputStep::Keep:
    case HeldInputStep::Replay: state.gui->add_delete_keys(before, after); return;
  }
}

void settle_held_input(AppState& state, HeldInputMoment moment) {
  HeldTextInput& held = state.input.held_text;
  switch (held_input_step(context_of(state, moment))) {
    case HeldInputStep::Keep:
      if (moment == HeldInputMoment::FrameDrawn && held_count(held) > 0) ++held.frames;
      return;
    case HeldInputStep::Replay:
      if (state.gui) replay(held, *state.gui);
      if (state.window) state.window->request_redraw();
      return;
    case HeldInputStep::Drop: drop(held, state.gui.get()); return;
    case HeldInputStep::Pass:
    case HeldInputStep::Hold: return;
  }
}

}  // namespace tavrin
