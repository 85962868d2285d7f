/*
 * Commits the open text box to its page, changes the current page and hands what changed to the
 * autosave. finish_active_edit empties the slot and lets commit_box choose between replacing,
 * removing, adding or doing nothing; only a true result leads to queueing. go_to_page measures the
 * view shift while doc.current still names the old page, then changes the index that the later
 * calls read. Where something is queued, the manifest's page list is synced first, because the
 * queue calls are given the manifest.
 */
#include "editing/notebook_edits.h"
#include "model/new_ids.h"

#include <algorithm>
#include <vector>

#include "model/snapshot.h"
#include "base/text.h"
#include "model/history.h"
#include "model/page_strokes.h"
#include "storage/notebook_dir.h"

namespace tavrin {

namespace {

bool is_blank(const std::string& text) {
  // Bytes that are not valid UTF-8 are tested for ASCII white space only. Empty text counts as
  // blank on either path.
  if (!is_valid_utf8(text)) return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
  return trim_unicode_space(text).empty();
}

bool same_box(const Stroke& stroke, const OpenTextBox& open) {
  if (!stroke.text) return false;
  const TextBox& box = *stroke.text;
  return box.content == open.text.content && box.size == open.text.size && box.wrap_width == open.text.wrap_width &&
         box.font == open.text.font && stroke.color == open.color;
}

// Removes the stroke at `at` with one undoable entry.
void remove_stroke(Page& page, size_t at) {
  // The stroke is moved out before the erase, so the history entry owns it and an undo can put it
  // back.
  Stroke removed = std::move(page.strokes[at]);
  page.strokes.erase(page.strokes.begin() + static_cast<std::ptrdiff_t>(at));
  page.history.push(HistoryEntry(HistoryEntry::StrokesRemoved{{std::move(removed)}}));
  page.geometry_dirty = true;
}

void queue_manifest_if_on(Autosave& autosave, const NotebookManifest& manifest) {
  if (!autosave.disabled) request_manifest_save(autosave, manifest);
}

// Commits the box to the page; true when the page changed.
bool commit_box(Page& page, Document& doc, NotebookManifest& manifest, const OpenTextBox& open,
                const TextLayouter& layouter) {
  if (open.editing) {
    const Stroke& before = *open.editing;
    if (same_box(before, open)) return false;
    if (const std::optional<size_t> at = find_stroke(page.strokes, before.id)) {
      // The box keeps its old id here, so none is taken from the document.
      manifest.next_stroke_id = doc.next_stroke_id;
      // No measured stroke means the box has nothing left to show, and the old stroke is removed.
      if (std::optional<Stroke> built = measure_text_box(open, before.id, layouter)) {
        replace_strokes(page, {page.strokes[*at]}, {std::move(*built)});
      } else {
        remove_stroke(page, *at);
      }
      return true;
    }
    // The edited stroke went away meanwhile (an undo, an outside change): keep the typed
    // text as a new box.
  }
  // Tested before take_stroke_id, so dropped text uses up no id.
  if (is_blank(open.text.content)) return false;
  const std::optional<uint64_t> id = take_stroke_id(doc);
  if (!id) return false;  // none is free: the frame says so
  manifest.next_stroke_id = doc.next_stroke_id;
  std::optional<Stroke> built = measure_text_box(open, *id, layouter);
  if (!built) return false;
  add_stroke(page, std::move(*built));
  return true;
}

}  // namespace

void finish_active_edit(PageRenderer& renderer, Document& doc, NotebookManifest& manifest, Autosave& autosave,
                        std::optional<OpenTextBox>& open_slot, const TextLayouter& layouter) {
  if (!open_slot) return;
  const OpenTextBox open = std::move(*open_slot);
  // Moving out of an optional leaves it engaged; the reset makes a second call return at the first
  // check.
  open_slot.reset();
  renderer.set_hidden_stroke(std::nullopt);

  Page* page = find_page(doc, open.page_id);
  if (page && !page->read_only && commit_box(*page, doc, manifest, open, layouter)) {
    sync_manifest_pages(manifest, doc);
    queue_page_save(autosave, *page, manifest);
  }
  // Runs even when nothing was committed, since the hidden stroke has to reappear.
  renderer.sync_renderer_page(doc.current_page());
}

Vec2 shift_view_to_page(CanvasView& view, const PageSizeRuns& page_sizes, size_t current, size_t target) {
  // The target's corner in the stack laid out around the current page.
  Vec2 offset{};
  // Pages are centred on each other, so widths 600 and 400 give an x offset of 100. An index
  // outside the list leaves the offset at zero.
  if (current < page_sizes.count && target < page_sizes.count) {
    offset = {(size_of_page(page_sizes, current).x - size_of_page(page_sizes, target).x) * 0.5f,
              static_cast<float>(top_of_page(page_sizes, target) - top_of_page(page_sizes, current))};
  }
  Viewport& v = view.viewport;
  // The lower bound keeps the division finite. With an x offset of 100, zoom 2 scrolls by 50 and
  // zoom 1 by 0.
  const float z = std::max(v.user_zoom, 0.000001f);
  v.scroll.x += offset.x * (1.0f - 1.0f / z);
  v.scroll.y += offset.y;
  return offset;
}

EditOutcome go_to_page(size_t index, bool keep_view, PageNavigation& canvas, Document& doc, NotebookManifest& manifest,
                       Autosave& autosave) {
  if (index >= doc.pages.size() || index == doc.current) return {};
  if (keep_view) {
    const Vec2 offset = shift_view_to_page(canvas.canvas_view(), page_size_runs(doc), doc.current, index);
    canvas.update_camera();
    // The ruler moves against the page offset to keep its place on screen.
    canvas.move_ruler(Vec2{-offset.x, -offset.y});
  }
  canvas.clear_selection();
  doc.current = index;
  canvas.load_page(doc, index);
  canvas.sync_renderer_page(doc.current_page());
  sync_manifest_pages(manifest, doc);
  queue_manifest_if_on(autosave, manifest);
  return EditOutcome{.title_changed = true, .redraw = true};
}

void mark_pages_changed(std::span<const uint64_t> page_ids, Document& doc, NotebookManifest& manifest,
                        Autosave& autosave) {
  sync_manifest_pages(manifest, doc);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // Walking the pages rather than the ids queues a page once even if its id is listed twice, and
    // ignores unknown ids.
    if (std::find(page_ids.begin(), page_ids.end(), doc.pages.id(i)) != page_ids.end()) {
      queue_page_save(autosave, doc.pages[i], manifest);
    }
  }
  queue_manifest_if_on(autosave, manifest);
}

}  // namespace tavrin
