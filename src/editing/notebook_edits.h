// The small operations that connect editing the open notebook with storage: committing the
// text box being edited, going to another page and marking pages as changed. Each ends by
// queueing what changed for the autosave and bringing the renderer in step. None reports an
// error; edits of read-only pages are dropped.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "autosave/autosave.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "model/ports.h"
#include "editing/edit_outcome.h"
#include "editing/text_boxes.h"
#include "render/viewport.h"

namespace tavrin {

// What going to a page needs of the canvas and the interface around it, besides the renderer.
class PageNavigation : public PageRenderer {
 public:
  // The view mapping that is shifted when the view is kept.
  virtual CanvasView& canvas_view() = 0;
  // Writes the camera after the mapping changed.
  virtual void update_camera() = 0;
  // When the ruler is shown: moves it by the offset, and the renderer takes its new state.
  virtual void move_ruler(Vec2 offset) = 0;
  // No selected strokes, no drag.
  virtual void clear_selection() = 0;
  // Has the page read when it is not loaded yet (at once or off the UI thread); a failure
  // leaves it read-only with its failure recorded.
  virtual void load_page(Document& doc, size_t index) = 0;
};

// Takes the box out of `open` and commits it to its page with one history entry: a new box is
// added (blank text is dropped and uses no id), a changed one replaces its stroke, one whose
// text was cleared is removed, an unchanged one or one on a read-only page changes nothing. An
// edited box whose stroke has gone from the page meanwhile is added anew, so the typed text is
// not lost. A change brings the manifest's page list in step and queues the page. The renderer
// stops hiding the edited stroke and is brought in step with the current page.
void finish_active_edit(PageRenderer& renderer, Document& doc, NotebookManifest& manifest, Autosave& autosave,
                        std::optional<OpenTextBox>& open, const TextLayouter& layouter);

// The program's editor seam of the text tool, committing through finish_active_edit.
class AutosavedTextEdit final : public ActiveTextEdit {
 public:
  AutosavedTextEdit(PageRenderer& renderer, Autosave& autosave, const TextLayouter& layouter)
      : renderer_(renderer), autosave_(autosave), layouter_(layouter) {}
  void finish_active_edit(Document& doc, NotebookManifest& manifest, std::optional<OpenTextBox>& open) override {
    tavrin::finish_active_edit(renderer_, doc, manifest, autosave_, open, layouter_);
  }

 private:
  PageRenderer& renderer_;
  Autosave& autosave_;
  const TextLayouter& layouter_;
};

// Makes the page at `index` current (nothing for the current page or an index outside the
// list): with `keep_view` the view is shifted so that the same place stays on screen, the
// selection is cleared, the page is asked for (canvas.load_page), the renderer and the manifest's page list follow, the manifest is queued when the
// autosave is on, and the outcome asks for the title and a redraw.
EditOutcome go_to_page(size_t index, bool keep_view, PageNavigation& canvas, Document& doc, NotebookManifest& manifest,
                       Autosave& autosave);

// With the view kept: lays the pages out around `current` and shifts the view's scroll by the
// offset (ox, oy) of page `target` in that stack, x by ox × (1 − 1/z) with z the user zoom
// (at least 0.000001), y by oy. Returns the offset.
Vec2 shift_view_to_page(CanvasView& view, const PageSizeRuns& page_sizes, size_t current, size_t target);

// Brings the manifest's page list in step, queues every listed page (those not loaded or
// read-only are skipped by the queue) and the manifest.
void mark_pages_changed(std::span<const uint64_t> page_ids, Document& doc, NotebookManifest& manifest,
                        Autosave& autosave);

}  // namespace tavrin
