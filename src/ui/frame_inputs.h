// What the interface pass reads besides the UI state: the open document, the save status, the
// updater's one fact the tool bar shows, and the frame's time.
#pragma once

#include "model/document.h"
#include "model/save_status.h"
#include "interface/toast.h"

namespace tavrin::ui {

struct FrameInputs {
  const Document& document;
  SaveStatus save_status = SaveStatus::Saved;
  bool update_available = false;  // a newer release was found or downloaded
  ToastClock::time_point now{};
};

}  // namespace tavrin::ui
