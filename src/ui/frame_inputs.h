// What the interface pass reads besides the UI state and the settings: the open document, the
// save status, the updater's state (the tool bar shows one fact of it, the status corner its
// text), the frame's time, and the page form and zoom the canvas shows.
#pragma once

#include "model/document.h"
#include "model/save_status.h"
#include "shell/page_flags.h"
#include "interface/toast.h"
#include "update/update_msg.h"

namespace tavrin::ui {

struct FrameInputs {
  const Document& document;
  SaveStatus save_status = SaveStatus::Saved;
  bool update_available = false;  // a newer release this build can install was found or downloaded
  ToastClock::time_point now{};
  const UpdateState* update_state = nullptr;  // none: no updater
  PageFlags page_form;
  float zoom = 1.0f;  // the canvas's user zoom
};

}  // namespace tavrin::ui
