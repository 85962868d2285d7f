#include "app/about_to_wait.h"
#include "model/new_ids.h"

#include <algorithm>
#include <cstdio>

#include "app/app_services.h"
#include "app/disk_watch_step.h"
#include "app/pen_step.h"
#include "app/touch.h"
#include "platform/wayland_touch.h"
#include "app/presence_step.h"
#include "app/recognition_step.h"
#include "app/shape_snap.h"
#include "app/storage_move.h"
#include "app/sync_step.h"
#include "app/update_step.h"
#include "base/allocator.h"
#include "i18n/i18n.h"
#include "interface/toast.h"

namespace tavrin {

// Worker answers in, due saves out; the title and the tool bar's save mark follow a change of
// the save status (a save completing is news for a frame, as an edit is), and a failure's cause
// is shown once, not at every retry.
void autosave_step(AppState& state) {
  // While a storage move copies, nothing is written to the old root: the snapshots wait.
  if (!state.notebook.autosave || state.workers.storage_move) return;
  Autosave& autosave = *state.notebook.autosave;
  const SaveStatus before = shown_save_status(state);
  const SaveStatus status_before = autosave.status;
  poll_autosave(autosave);
  if (shown_save_status(state) != before && state.window) {
    refresh_window_title(state);
    state.window->request_redraw();
  }
  // A save that left the notebook saved: its current page is read in the background soon.
  if (before != SaveStatus::Saved && shown_save_status(state) == SaveStatus::Saved) {
    queue_current_page_for_ocr(state, std::chrono::steady_clock::now());
  }
  // A save that just completed reaches the server with the next round, 2 s away.
  if (status_before != SaveStatus::Saved && autosave.status == SaveStatus::Saved) request_sync(state.workers.sync, 2);
  if (auto notice = next_failure_notice(autosave.failure_notice, autosave.status, autosave.errors)) {
    set_error_toast(state.ui.overlays.toast, std::move(*notice), std::chrono::steady_clock::now());
    if (state.window) state.window->request_redraw();
  }
}

namespace {

// 500 ms after a hand-drawn "=", the calculation left of it is read and its result offered.
void math_assist_step(AppState& state, Instant now) {
  MathEvaluationInputs in;
  if (!state.notebook.document.pages.empty()) in.current_page = &state.notebook.document.current_page();
  in.stroke_in_progress = state.input.live_stroke;
  in.german = !ui_is_english();
  if (run_math_evaluation(state.editing.math_assist, in, now) && state.window) state.window->request_redraw();
}

// Every export outcome that came in, each replacing the toast before it.
void export_results_step(AppState& state) {
  std::optional<ExportResult> result;
  bool any = false;
  while (state.workers.exports.second.try_recv(result) == TryRecv::Message) {
    const auto now = std::chrono::steady_clock::now();
    if (result->kind != ExportResult::Kind::Failed) set_toast(state.ui.overlays.toast, export_result_toast(*result), now);
    else set_error_toast(state.ui.overlays.toast, export_result_toast(*result), now);
    any = true;
  }
  if (any && state.window) state.window->request_redraw();
}

// A page whose text boxes include some that cannot be drawn (shown as grey placeholders) says
// so each time it comes on the screen, in the interface and on standard error.
void placeholder_notice_step(AppState& state) {
  if (!state.canvas || !state.canvas->shown_page) return;
  const gpu::Canvas& canvas = *state.canvas;
  AppState::PlaceholderNotice now{canvas.notebook, canvas.shown_page->page_id, canvas.placeholder_text_boxes};
  AppState::PlaceholderNotice& seen = state.placeholder_notice;
  const bool newly = now.placeholders > 0 &&
                     (now.notebook != seen.notebook || now.page_id != seen.page_id || seen.placeholders == 0);
  seen = now;
  if (!newly) return;
  const Document& doc = state.notebook.document;
  const uint64_t number = doc.current + 1;
  std::fprintf(stderr, "[Darstellung] Seite %llu: %llu Textfeld(er) lassen sich nicht zeichnen\n",
               static_cast<unsigned long long>(number), static_cast<unsigned long long>(now.placeholders));
  set_error_toast(state.ui.overlays.toast,
                  format_named(tr("⚠ Seite {number} enthält Text, der sich nicht zeichnen lässt (grau hinterlegt)"),
                               {{"number", number}}),
                  std::chrono::steady_clock::now());
  if (state.window) state.window->request_redraw();
}

}  // namespace

WakeupInputs wakeup_inputs(const AppState& state, Instant now) {
  WakeupInputs in;
  in.now = now;
  const SaveStatus status = state.notebook.autosave && !state.notebook.autosave->disabled ? state.notebook.autosave->status : SaveStatus::Saved;
  in.autosave_pending = status == SaveStatus::Unsaved || status == SaveStatus::Saving;
  in.live_stroke = state.input.live_stroke;
  in.shape_snapped = state.editing.shape_snapped;
  in.redraw_at = state.redraw_at;
  in.pen_stroke = state.input.pen_stroke;
  in.pen_near = state.input.pen_near;
  in.fling_active = state.input.touch.fling.active;
  in.finger_on_canvas = !state.input.touch.touch_points.empty();
  if (state.input.touch.long_press) in.long_press_start = state.input.touch.long_press->since;
  in.math_assist_due = state.editing.math_assist.due;
  if (state.notebook.disk_watch) in.disk_watch_next_check = state.notebook.disk_watch->next_check;
  in.update_busy = state.workers.updater && update_busy(state.workers.updater->state);
  in.ocr_busy = ocr_busy(state.workers.ocr.view);
  if (state.workers.ocr.pending_page) in.ocr_queued_due = state.workers.ocr.pending_page->deadline;
  {
    // A login or a round under way: its result is taken within about 500 ms.
    std::lock_guard lock(state.workers.sync.shared->mutex);
    in.sync_busy = sync_busy(state.workers.sync.shared->status);
  }
  return in;
}

void run_idle_tasks(AppState& state, platform::ActiveEventLoop& loop) {
  // An edit the events asked for that found no free id did nothing: the person is told.
  if (take_ids_exhausted_notice()) {
    set_error_toast(state.ui.overlays.toast, std::string(tr(kIdsExhaustedText)), std::chrono::steady_clock::now());
    if (state.window) state.window->request_redraw();
  }
  storage_move_step(state);
  autosave_step(state);
  sync_step(state);
  export_results_step(state);
  placeholder_notice_step(state);
  const Instant now = system_monotonic_clock().now();
  recognition_step(state, now);
  // Other devices' presence and outside changes are looked at on the watch's 3 s tick only.
  const bool tick = disk_watch_tick(state, now);
  presence_step(state, tick);
  if (tick) outside_changes_step(state, now);
  // A page opened leaves free in the heap what its reading and upload needed, tens of megabytes
  // on a dense page, after the frames that drew it: handed back at a quiet moment.
  if (tick && !state.input.live_stroke) (void)trim_heap_when_due(state.heap_trim, kIdleHeapTrimStepBytes);
  pen_step(state, loop);
  // The touch hook binds its seat through the replies it reads here: pumped only at a touch, it
  // would miss the compositor's times of the first touches.
  if (state.input.touch.touch_hook) platform::pump_touch_hook(*state.input.touch.touch_hook);
  // A pointer or finger at rest is judged by the input read so far, not by a clock that ran on
  // while a slow frame was drawn.
  const Instant input_seen = std::min(now, loop.input_read_at());
  snap_resting_stroke(state, now, input_seen);
  long_press_step(state, input_seen);
  glide_view(state, now);
  math_assist_step(state, now);
  (void)update_step(state);
  // The frame's redraw deadline.
  if (take_due_redraw(state.redraw_at, now)) state.window->request_redraw();
  // Last: when to wake next.
  loop.set_control_flow(choose_wakeup(wakeup_inputs(state, now)));
}

}  // namespace tavrin
