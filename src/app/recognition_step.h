// Handwriting recognition in the idle step: the current page queued after a save that left the
// notebook saved, the queued page sent once its time has come, and the worker's replies taken
// in: status changes at once, then toasts and the conversion of a recognised selection into a
// text box.
#pragma once

#include "app/app_state.h"
#include "base/clock.h"
#include "ocr/ocr_messages.h"

namespace tavrin {

// Called when a save left the notebook saved.
void queue_current_page_for_ocr(AppState& state, Instant now);
void recognition_step(AppState& state, Instant now);
// The recognised text in place of the selected strokes, as one undo step; nothing unless the
// reply belongs to the open notebook's current page and that page can be edited.
void place_converted_text(AppState& state, const ocr_reply::SelectionRecognized& reply);

}  // namespace tavrin
