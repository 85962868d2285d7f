/*
 * Turns the state of a page text box into one step without keeping anything itself: key and text
 * events are judged by typed, drawn frames by after_frame.
 */
#include "interface/held_input.h"

namespace tavrin {
namespace {

HeldInputStep typed(const HeldInputContext& c) {
  if (!c.box_open) return c.held > 0 ? HeldInputStep::Drop : HeldInputStep::Pass;
  if (c.held >= kMaxHeldEvents) return HeldInputStep::Drop;
  // Once something waits, later events queue behind it even if the field already has the keyboard;
  // passing them on would put them ahead of the earlier ones.
  if (c.held > 0) return HeldInputStep::Hold;
  const bool waiting = !c.box_has_keyboard && !c.other_field_has_keyboard;
  return waiting ? HeldInputStep::Hold : HeldInputStep::Pass;
}

HeldInputStep after_frame(const HeldInputContext& c) {
  if (c.held == 0) return HeldInputStep::Keep;
  // Tested before Replay, so what waits never reaches a closed box.
  if (!c.box_open || c.other_field_has_keyboard) return HeldInputStep::Drop;
  if (c.box_has_keyboard) return HeldInputStep::Replay;
  return c.frames_held >= kHoldFrames ? HeldInputStep::Drop : HeldInputStep::Keep;
}

}  // namespace

HeldInputStep held_input_step(const HeldInputContext& context) {
  switch (context.moment) {
    case HeldInputMoment::Key:
    case HeldInputMoment::Text: return typed(context);
    case HeldInputMoment::Escape: return HeldInputStep::Pass;
    case HeldInputMoment::FrameDrawn: return after_frame(context);
    case HeldInputMoment::BoxOpened:
    case HeldInputMoment::FocusLost: return context.held > 0 ? HeldInputStep::Drop : HeldInputStep::Keep;
  }
  return HeldInputStep::Pass;
}

}  // namespace tavrin
