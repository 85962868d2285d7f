// Paging through an open notebook on a headless canvas the way PageDown and the frame do it:
// go_to_page (which loads and syncs the page), then the frame's canvas steps in the frame's order
// (the current page synced unless the canvas shows it, the neighbours of the continuous layout
// loaded, built and prepared, the geometry and record budgets kept, the frame drawn). No window and no
// interface pass. Needs the display layer; header only, for tests/gpu and the benchmarks.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "autosave/autosave.h"
#include "autosave/file_page_store.h"
#include "base/allocator.h"
#include "base/clock.h"
#include "editing/notebook_edits.h"
#include "gpu/canvas_renderer.h"
#include "gpu/frame_render.h"
#include "gpu/gl.h"
#include "render/page_records.h"
#include "render/view_limits.h"
#include "render/viewport.h"
#include "storage/notebook_dir.h"

namespace tavrin::test {

// Bytes of the heap in use (mallinfo2's allocated bytes, mmapped blocks included).
inline uint64_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<uint64_t>(m.uordblks) + static_cast<uint64_t>(m.hblkhd);
}

// The resident set size of this process in bytes (VmRSS of /proc/self/status); 0 when unknown.
inline uint64_t resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Pages hold no text boxes here; nothing is laid out.
struct NoTextLayout final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

struct HeadlessPager final : PageNavigation {
  // The autosave is switched off: paging writes nothing. The current page is synced, as
  // start-up does.
  HeadlessPager(gpu::Canvas& c, OpenedNotebook opened, std::filesystem::path notebook_dir)
      : canvas(c),
        dir(std::move(notebook_dir)),
        doc(std::move(opened.doc)),
        manifest(std::move(opened.manifest)),
        autosave(dir, std::make_shared<FilePageStore>(), std::make_shared<SteadyClock>()) {
    set_autosave_disabled(autosave, true);
    canvas.sync_renderer_page(doc.current_page());
  }

  void sync_renderer_page(Page& page) override { canvas.sync_renderer_page(page); }
  void set_hidden_stroke(std::optional<uint64_t> id) override { canvas.set_hidden_stroke(id); }
  CanvasView& canvas_view() override { return canvas.view; }
  void update_camera() override { gpu::update_camera(canvas); }
  void move_ruler(Vec2) override {}
  void clear_selection() override {}
  // Synchronously: the pager measures memory after each page, so the page must be in.
  void load_page(Document& d, size_t index) override { (void)ensure_page_loaded(dir, d, index, text); }

  // PageDown: the page at `index` becomes current and a frame follows.
  void turn_to(size_t index) {
    (void)go_to_page(index, false, *this, doc, manifest, autosave);
    frame();
  }

  void frame() {
    Page& page = doc.current_page();
    if (!gpu::canvas_shows(canvas, page)) canvas.sync_renderer_page(page);
    std::vector<std::pair<Vec2, const Page*>> neighbours;
    std::vector<size_t> drawn{doc.current};
    if (continuous) {
      const PageStack stack = layout_pages(page_size_runs(doc), doc.current);
      for (const size_t i : visible_neighbour_pages(canvas.view, stack)) {
        (void)ensure_page_loaded(dir, doc, i, text);
        gpu::rebuild_page_geometry(canvas, doc.pages[i]);
        neighbours.emplace_back(stack_offset(stack, i), &doc.pages[i]);
        drawn.push_back(i);
      }
    }
    gpu::prepare_neighbour_pages(canvas, neighbours);
    size_t given_back = gpu::keep_page_geometry_in_budget(canvas, doc.pages, doc.current, budget);
    // Nothing is edited here, so only what the autosave would hold stays.
    given_back += keep_page_records_in_budget(records, dir, doc, drawn,
                                              [this](uint64_t id) { return autosave_holds_page(autosave, id); },
                                              record_budget)
                      .size();
    (void)gpu::render_frame(canvas, nullptr);
    // A window's swap waits for the frame before the next; the offscreen surface does not, and
    // the driver would keep the storage of every frame in flight.
    glFinish();
    if ((given_back > 0 || !heap_trim.slack) && trim_step > 0) trims += trim_heap_when_due(heap_trim, trim_step) ? 1 : 0;
  }

  gpu::Canvas& canvas;
  std::filesystem::path dir;
  Document doc;
  NotebookManifest manifest;
  NoTextLayout text;
  Autosave autosave;
  bool continuous = false;  // neighbours drawn around the current page
  uint64_t budget = kPageGeometryBudgetBytes;
  PageRecordKeeping records;
  uint64_t record_budget = kPageRecordBudgetBytes;
  uint64_t trim_step = kHeapTrimStepBytes;  // as the frame trims after pages gave theirs back; 0: never
  HeapTrim heap_trim;
  size_t trims = 0;
};

}  // namespace tavrin::test
