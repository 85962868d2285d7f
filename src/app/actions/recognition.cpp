// Handwriting recognition: the language pack's download and removal, indexing the open
// notebook for the search, and turning the selected handwriting into a text box. Each action
// only starts the work; the outcome comes back through the idle step.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "editing/selection.h"
#include "i18n/i18n.h"
#include "interface/toast.h"
#include "ocr/model_download.h"
#include "ocr/ocr_state.h"

namespace tavrin::actions {

void run(AppState& state, action::DownloadOcrModel&, ActionFrame&) {
  start_ocr_model_download(state.workers.ocr);
  request_redraw(state);
}

void run(AppState& state, action::RemoveOcrModel&, ActionFrame&) {
  Status<std::string> removed = remove_ocr_model(state.workers.ocr);
  if (removed) toast(state, std::string(tr("Sprachpaket entfernt")));
  else set_error_toast(state.ui.overlays.toast, removed.error(), std::chrono::steady_clock::now());
  request_redraw(state);
}

void run(AppState& state, action::IndexHandwriting&, ActionFrame&) {
  start_notebook_index(state.workers.ocr, state.notebook.notebook_dir.string(), collect_pages_for_ocr(state.notebook.document.pages));
  request_redraw(state);
}

void run(AppState& state, action::ConvertHandwriting&, ActionFrame&) {
  if (state.editing.selection.ids.empty() || state.notebook.document.pages.empty()) {
    error_toast(state, std::string(tr("Keine Handschrift-Striche ausgewählt")));
    request_redraw(state);
    return;
  }
  const Page& page = state.notebook.document.current_page();
  const std::vector<Stroke> strokes = clone_strokes_by_ids(page.strokes, state.editing.selection.ids);
  Status<std::string> sent = recognize_selection(state.workers.ocr, state.notebook.notebook_dir.string(), page.id, strokes);
  if (sent) toast(state, std::string(tr("Erkenne Handschrift …")));
  else set_error_toast(state.ui.overlays.toast, sent.error(), std::chrono::steady_clock::now());
  request_redraw(state);
}

}  // namespace tavrin::actions
