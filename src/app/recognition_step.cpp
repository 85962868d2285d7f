/*
 * Links the recognition worker to the notebook: the open page goes out to be read, and the
 * worker's replies come back as toasts or as changes to the page. The step sends before it drains,
 * then handles the held replies in their order and hands recognised selections to the conversion.
 * That conversion checks, measures and takes an id before it touches the page, so each early
 * return leaves the handwriting as it was.
 */
#include "app/recognition_step.h"
#include "model/new_ids.h"

#include <algorithm>
#include <cmath>

#include "app/actions/effects.h"
#include "app/text_layout.h"
#include "editing/text_boxes.h"
#include "i18n/i18n.h"
#include "interface/toast.h"
#include "model/snapshot.h"
#include "ocr/ocr_state.h"

namespace tavrin {

void queue_current_page_for_ocr(AppState& state, Instant now) {
  // current_page() needs at least one page to refer to.
  if (state.notebook.document.pages.empty()) return;
  queue_page_for_ocr(state.workers.ocr, state.notebook.notebook_dir.string(), state.notebook.document.current_page(), now);
}

void place_converted_text(AppState& state, const ocr_reply::SelectionRecognized& reply) {
  if (state.notebook.document.pages.empty()) return;
  Page& page = state.notebook.document.current_page();
  // A reply for another notebook or page (the user moved on meanwhile) is dropped.
  if (reply.notebook_dir != state.notebook.notebook_dir.string() || reply.page_id != page.id) return;
  if (page.read_only) {
    actions::request_redraw(state);
    return;
  }
  const float min_x = reply.bounds[0], min_y = reply.bounds[1], max_x = reply.bounds[2];
  const float size = state.ui.tools.text_size_pt * kPageUnitsPerPoint;
  // An endless page has no right edge to wrap at, so 2100 units past the handwriting's left stand
  // in for one. On a page 2000 wide, handwriting starting at 1800 gives left = 1600, and the first
  // wrap width below is the minimum of 300.
  const bool endless = page.size == kEndlessPageSize;
  const float right = endless ? min_x + 2100.0f : page.size[0];
  const float left = std::fmax(std::fmin(min_x, right - 400.0f), 0.0f);

  OpenTextBox box;
  // Laid out twice in effect: this provisional width only serves to find the widest line, from
  // which the final width follows. Handwriting 400 wide with a widest line of 620 at size 40 gives
  // 660, if the right edge is not less.
  box.text = TextBox{reply.text, size, state.ui.tools.font_family, std::fmax(right - 100.0f - left, 300.0f)};
  const TextLayoutMetrics laid = layout_for_display(app_text_layouter(), box.text);
  float widest = 0.0f;
  for (const TextLineMetrics& line : laid.lines) widest = std::fmax(widest, line.width);
  box.text.wrap_width = std::fmin(std::fmax(std::fmax(max_x - min_x, size + widest), 300.0f), std::fmax(right, 300.0f));
  box.page_id = page.id;
  box.origin = Vec2{min_x, min_y};
  box.color = state.ui.tools.text_colour;

  const std::optional<uint64_t> taken = take_stroke_id(state.notebook.document);
  if (!taken) {  // none is free: the frame says so
    actions::request_redraw(state);
    return;
  }
  const uint64_t id = *taken;
  std::optional<Stroke> stroke = measure_text_box(box, id, app_text_layouter());
  if (!stroke) {
    actions::request_redraw(state);
    return;
  }
  // The strokes are moved, not copied, into two lists that keep their order; the new one goes
  // last. It is copied there because the undo entry takes the original.
  std::vector<Stroke> removed;
  std::vector<Stroke> kept;
  for (Stroke& s : page.strokes) {
    const bool listed = std::find(reply.selected_ids.begin(), reply.selected_ids.end(), s.id) != reply.selected_ids.end();
    (listed ? removed : kept).push_back(std::move(s));
  }
  kept.push_back(*stroke);
  page.strokes = std::move(kept);
  // Back-dated, so that no later eraser drag extends this entry.
  page.history.push(HistoryEntry::StrokesErased{std::chrono::steady_clock::now() - std::chrono::seconds(60),
                                                std::move(removed), {std::move(*stroke)}});
  page.geometry_dirty = true;

  // Cleared first, since the old ids name strokes just removed; the new text then becomes the
  // selection.
  actions::clear_selection(state);
  state.editing.selection.ids = {id};
  actions::sync_page(state, page);
  // Taking an id moved the document's counter, so the manifest gets it before it is queued.
  state.notebook.manifest.next_stroke_id = state.notebook.document.next_stroke_id;
  sync_manifest_pages(state.notebook.manifest, state.notebook.document);
  actions::queue_manifest(state);
  actions::queue_page(state, page);
  actions::toast(state, std::string(tr("Handschrift in Text umgewandelt")));
  actions::request_redraw(state);
}

void recognition_step(AppState& state, Instant now) {
  send_due_page(state.workers.ocr, now);
  DrainedReplies drained = drain_ocr_replies(state.workers.ocr);
  if (drained.status_changed) actions::request_redraw(state);
  if (drained.download_cancelled) actions::toast(state, std::string(tr("Download abgebrochen")));
  // A reply of another kind passes through without effect here.
  for (OcrReply& reply : drained.held) {
    if (const auto* f = std::get_if<ocr_reply::IndexFinished>(&reply)) {
      actions::toast(state, index_finished_toast(*f));
      actions::request_redraw(state);
    } else if (const auto* f = std::get_if<ocr_reply::Failed>(&reply)) {
      set_error_toast(state.ui.overlays.toast, f->message, std::chrono::steady_clock::now());
      actions::request_redraw(state);
    } else if (const auto* s = std::get_if<ocr_reply::SelectionRecognized>(&reply)) {
      place_converted_text(state, *s);
    }
  }
}

}  // namespace tavrin
