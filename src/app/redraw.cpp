#include "app/redraw.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/about_to_wait.h"
#include "app/actions.h"
#include "app/actions/effects.h"
#include "app/app_services.h"
#include "app/frame_bodies.h"
#include "app/held_input.h"
#include "app/import_step.h"
#include "app/update_step.h"
#include "interface/library_refresh.h"
#include "app/text_edit.h"
#include "app/page_navigation.h"
#include "app/text_layout.h"
#include "base/allocator.h"
#include "interface/layout.h"
#include "render/turn_pages.h"
#include "interface/selection_overlay.h"
#include "render/view_limits.h"
#include "gpu/frame_render.h"
#include "gpu/frame_textures.h"
#include "gpu/pdf_previews.h"
#include "gpu/gl.h"
#include "render/gpu_config.h"
#include "i18n/i18n.h"
#include "shell/frame_pacing.h"
#include "storage/notebook_dir.h"
#include "ui/frame.h"
#include "interface/toast.h"

namespace tavrin {
namespace {

// The fit keeps the zoom across pages of different sizes by fitting the largest one.
void keep_largest_page_size(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  const Vec2 largest = largest_page_size(page_size_runs(state.notebook.document));
  if (!page_size_differs(largest, canvas.view.largest_page_size)) return;
  canvas.view.largest_page_size = largest;
  fit_page_to_window(canvas.view);
  gpu::update_camera(canvas);
}

// A pen, pan, space, selection, ruler or edit interaction holds the current page.
bool user_busy(const AppState& state) {
  return state.input.live_stroke || state.input.pointer_pan || state.editing.make_space_drag.active || !state.editing.selection.ids.empty() ||
         !state.editing.selection.drag.is<SelectionDrag::Idle>() || state.ui.overlays.ruler_drag != RulerDrag::None ||
         state.editing.open_text.has_value();
}

// Held back at a limit of the view: a glide against it would push on for nothing.
void shift_scroll(AppState& state, gpu::Canvas& canvas, Vec2 d) {
  canvas.view.viewport.scroll.x += d.x;
  canvas.view.viewport.scroll.y += d.y;
  gpu::update_camera(canvas);
  reset_fling_tracker(state.input.touch.fling);
}

// The view stays on the content: the endless page no further than 100 units beyond its strokes
// up and left, the continuous stack with the window's middle on a page; and in the continuous
// layout the page under the window's middle becomes current once the user is not busy.
void keep_view_on_content(AppState& state) {
  gpu::Canvas& canvas = *state.canvas;
  if (shows_endless_page(state.notebook.document)) {
    const Vec2 limit = endless_view_limit(state.notebook.document.pages[0].strokes);
    if (const auto d = endless_scroll_correction(canvas.view, limit)) shift_scroll(state, canvas, *d);
    return;
  }
  if (!state.page_form.continuous_layout) return;
  const PageStack stack = layout_pages(page_size_runs(state.notebook.document), state.notebook.document.current);
  if (const auto d = continuous_scroll_correction(canvas.view, stack)) shift_scroll(state, canvas, *d);
  const std::optional<size_t> follow =
      follow_page(state.last_follow_view, canvas.view, stack, state.notebook.document.current, user_busy(state));
  if (follow) go_to_page(state, *follow, true);
}

// What the pass reads of the canvas and the notebook.
void write_ui_snapshots(AppState& state, float scale) {
  const Page& page = state.notebook.document.current_page();
  state.ui.frame.view_transform = page_to_points(state.canvas->view.viewport, scale);
  state.ui.frame.selection_on_page = selection_on_page(state.editing.selection.ids, page.strokes);
  state.ui.tools.aspect_lock = aspect_lock_of(state.editing.selection, page.strokes);
  state.ui.frame.restorable_deleted_page = restorable_page_number(state.notebook.deleted_page, state.notebook.manifest.id);
  state.ui.windows.sync_view = sync_view_snapshot(state.workers.sync);
}

// The ruler the live stroke snaps to, and the room the side panel takes from the canvas.
void take_pass_layout(AppState& state, float scale) {
  gpu::Canvas& canvas = *state.canvas;
  const std::optional<UiRuler>& ruler = state.ui.overlays.ruler;
  canvas.ruler = ruler ? Ruler{true, Vec2{ruler->centre_x, ruler->centre_y}, ruler->angle} : Ruler{};
  const SideInsets insets = side_panel_insets(state.ui.frame, state.settings.sidebar_side, scale,
                                              state.page_form.continuous_layout, state.notebook.document.pages.size());
  if (!insets_changed(canvas.view.viewport, insets)) return;
  canvas.view.viewport.inset_left = insets.left;
  canvas.view.viewport.inset_right = insets.right;
  fit_page_to_window(canvas.view);
  gpu::update_camera(canvas);
  state.window->request_redraw();
}

// A text box stays open only while the Text tool edits it on the current page and Escape was
// not pressed.
void end_left_edit(AppState& state) {
  if (state.editing.open_text) {
    const bool keep = !state.editing.finish_text_edit && state.ui.tools.tool == Tool::Text &&
                      state.editing.open_text->page_id == state.notebook.document.current_page().id;
    // Commits, refreshes the title and asks for a redraw.
    if (!keep) actions::finish_active_edit(state);
  }
  state.editing.finish_text_edit = false;
}

// In the continuous layout the pages reaching into the window are drawn around the current one.
// Returns the indices of the pages drawn, the current one first.
std::vector<size_t> prepare_neighbours(AppState& state) {
  std::vector<size_t> drawn{state.notebook.document.current};
  gpu::Canvas& canvas = *state.canvas;
  std::vector<std::pair<Vec2, const Page*>> neighbours;
  if (state.page_form.continuous_layout) {
    const PageStack stack = layout_pages(page_size_runs(state.notebook.document), state.notebook.document.current);
    const std::vector<size_t> visible = visible_neighbour_pages(canvas.view, stack);
    // Asked for farthest first: the loader takes the newest request first, the nearest page.
    std::vector<size_t> by_distance = visible;
    std::stable_sort(by_distance.begin(), by_distance.end(), [&](size_t a, size_t b) {
      const size_t c = state.notebook.document.current;
      return (a > c ? a - c : c - a) > (b > c ? b - c : c - b);
    });
    for (const size_t i : by_distance) request_notebook_page(state, i, PageLoadPriority::Neighbour);
    // A page still loading is drawn as its paper; a failure is printed and recorded when its
    // result is put in.
    for (const size_t i : visible) {
      Page& page = state.notebook.document.pages[i];
      gpu::rebuild_page_geometry(canvas, page);
      neighbours.emplace_back(stack_offset(stack, i), &page);
    }
    drawn.insert(drawn.end(), visible.begin(), visible.end());
  }
  gpu::prepare_neighbour_pages(canvas, neighbours);
  return drawn;
}

// The pages a turn shows next are asked of the loader and their geometry made while the user
// reads, so that the turn's first frame is its last. In the paged layout, the pages before and
// after the current one are also drawn ahead once the view stands still, so that a turn to one
// shows it at once; in the continuous layout a turn draws several pages at their places, and
// the pages it brings into the window get their stroke buffers ahead instead.
void prepare_pages_ahead(AppState& state, Instant now) {
  gpu::Canvas& canvas = *state.canvas;
  Document& doc = state.notebook.document;
  if (shows_endless_page(doc) || user_busy(state) || gpu::ink_cache_filling(canvas) || canvas.live.live_vertex_count > 0) {
    return;
  }
  const bool continuous = state.page_form.continuous_layout;
  const std::vector<size_t> next =
      continuous ? pages_shown_after_turn(canvas.view, page_size_runs(doc), doc.current)
                 : std::vector<size_t>{doc.current + 1, doc.current - 1};
  std::vector<const Page*> ahead;
  for (const size_t i : next) {
    if (i >= doc.pages.size()) continue;  // also the page before the first
    request_notebook_page(state, i, PageLoadPriority::Neighbour);
    Page& page = doc.pages[i];
    // The budget keeps the geometry of these pages once made (keep_page_geometry_in_budget).
    if (!page.loaded) continue;
    gpu::rebuild_page_geometry(canvas, page);
    ahead.push_back(&page);
  }
  const std::optional<Instant> at =
      continuous ? gpu::upload_pages_ahead(canvas, ahead, now) : gpu::draw_pages_ahead(canvas, ahead, now);
  if (!at) return;
  if (*at <= now) {
    state.window->request_redraw();
  } else if (!state.redraw_at || *at < *state.redraw_at) {
    state.redraw_at = *at;
  }
}

// A setting the pass or an action changed in place is saved once no widget holds the pointer
// (a slider drag is saved when it ends); a frame that changed nothing writes nothing.
void settings_upkeep(AppState& state) {
  if (!state.ui.settings_changed || state.ui.frame.pointer_held_by_ui) return;
  state.ui.settings_changed = false;
  actions::save_settings(state);
}

// Frames the interface asks for: the toast's fade, hover texts, windows being measured.
void schedule_interface_frames(AppState& state, Instant now) {
  bool now_wanted = toast_wants_frame(state.ui.overlays.toast, now, state.redraw_at);
  // An import or export under way: its progress appears after a moment and then moves.
  if (!state.workers.imports.in_flight.empty() || !exports_under_way().empty()) {
    const Instant at = now + std::chrono::milliseconds(100);
    if (!state.redraw_at || at < *state.redraw_at) state.redraw_at = at;
  }
  if (state.gui) {
    const float in = state.gui->next_frame_in();
    if (in > 0.0f && in < 0.02f) {
      now_wanted = true;
    } else if (in > 0.0f) {
      const Instant at = now + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<float>(in));
      if (!state.redraw_at || at < *state.redraw_at) state.redraw_at = at;
    }
  }
  if (now_wanted) state.window->request_redraw();
}

// The pictures and PDF pages the pages of this frame show get their textures, the picture
// vertices are uploaded and the PDF render queue follows the frame; the PDF pages the pages
// sidebar asked for in this frame are polled, and those answered go into its preview map.
void update_canvas_textures(AppState& state, const ThumbnailRequests& thumbnails) {
  gpu::FrameTextureInputs in;
  in.notebook_dir = state.notebook.notebook_dir;
  in.pdf = &state.workers.pdf_render;
  in.pictures = &state.workers.picture_decode;
  in.document = &state.notebook.document;
  in.preview_requests = thumbnails;
  gpu::FrameTextureReport report = gpu::update_frame_textures(*state.canvas, in);
  if (report.previews.empty()) return;
  gpu::file_pdf_previews(state.pdf_previews, state.ui.panels.pdf_thumbnails, report.previews);
  state.window->request_redraw();  // the sidebar shows them from the next frame
}

// The interface's painting as the canvas frame draws it: over the canvas, into the frame's
// framebuffer.
class GuiPass final : public gpu::UiRenderer {
 public:
  // `typing`: a text box's editor has the keyboard; only then are the interface's windows told
  // apart, so that a key or the caret's blink draws the editor's rectangle alone.
  GuiPass(Gui* gui, bool typing) : gui_(gui), typing_(typing) {}
  void apply_texture_updates() override {}
  void apply_texture_frees() override {}
  void prepare() override {}
  bool has_primitives() const override { return gui_ != nullptr; }
  uint64_t picture() const override { return gui_ != nullptr ? gui_->picture() : 0; }
  std::vector<UiPart> parts() const override {
    return gui_ != nullptr && typing_ ? gui_->parts() : std::vector<UiPart>{};
  }
  void draw(const gpu::SurfaceView& target, const std::optional<PixelRect>& clip) override {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    gui_->draw(clip, target.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

 private:
  Gui* gui_;
  bool typing_;
};

// The texts of the notebooks and the library that the interface shows (tabs and library rows,
// page titles, search hits, the fields being typed in, the text box being edited, the toast):
// their characters beyond the interface's scripts are taken into its atlas before the pass that
// first shows them. What else a pass draws is taken in after it (Gui::end_frame).
void want_interface_texts(Gui& gui, const LibraryViewState& library, const UiWindows& windows, const UiPanels& panels,
                          const ToolChoice& tools, const std::optional<Toast>& toast, const Document& document) {
  if (tools.text_edit) gui.want_text(tools.text_edit->box.content);
  if (toast) gui.want_text(toast->text);
  gui.want_text(panels.page_title_text);
  gui.want_text(library.active_title);
  for (const LibraryEntry& e : library.library_entries) gui.want_text(e.title);
  gui.want_text(library.rename_text);
  gui.want_text(library.new_item_name);
  for (size_t i = 0; i < document.pages.size(); ++i) {
    if (const std::string* title = document.pages.title(i)) gui.want_text(*title);
  }
  gui.want_text(windows.search_query);
  for (const SearchHit& hit : windows.search_hits) {
    gui.want_text(hit.title);
    gui.want_text(hit.snippet);
  }
}

}  // namespace

void redraw(AppState& state, platform::ActiveEventLoop& loop) {
  gpu::Canvas& canvas = *state.canvas;
  const Instant now = system_monotonic_clock().now();
  const float scale = static_cast<float>(state.window->scale_factor());

  // Saves that came due go out before this frame holds the thread.
  autosave_step(state);

  // Pages read off the UI thread go in before anything reads the document; a current page that
  // is still a placeholder (a large one left by opening, say) is asked for.
  (void)install_loaded_pages(state);
  // A library list scanned in the background goes in before the interface reads it.
  if (auto scanned = take_library_scan(state.workers.library_scans, state.notebook.storage_root)) {
    install_library(state.ui.library_view, state.settings.open_tabs, std::move(scanned->entries), std::move(scanned->library));
  }
  // Notebooks imported in the background are filed and opened.
  install_finished_imports(state);
  request_notebook_page(state, state.notebook.document.current, PageLoadPriority::Current);

  // A running selection gesture follows the pointer once per frame, before anything reads the
  // strokes.
  apply_selection_transform(state.notebook.document.current_page(), state.editing.selection);
  keep_largest_page_size(state);
  keep_view_on_content(state);

  // The interface pass, the canvas overlays first; its actions run before the canvas is drawn
  // and see the state the pass left.
  state.ui.tools.ocr_view = state.workers.ocr.view;
  state.ui.overlays.work_progress = work_progress_view(state.workers.imports, exports_under_way(),
                                                      state.workers.updater ? &*state.workers.updater : nullptr,
                                                      state.workers.ocr, now);
  if (state.input.text_input) {
    platform::text_input_step(*state.input.text_input);
    const auto [before, after] = platform::take_text_input_deletes(*state.input.text_input);
    take_keyboard_deletions(state, before, after);
  }
  want_interface_texts(*state.gui, state.ui.library_view, state.ui.windows, state.ui.panels, state.ui.tools,
                       state.ui.overlays.toast, state.notebook.document);
  state.gui->begin_frame(*state.window);
  write_ui_snapshots(state, scale);
  prepare_text_edit(state);
  // The update jobs' messages, before the update centre reads the state.
  bool update_available = false;
  if (state.workers.updater) {
    (void)poll_updates(state);
    update_available = update_to_install(*state.workers.updater);
  }
  // The endless page as the document stands now: pages put in above may have changed it.
  PageFlags page_form = state.page_form;
  page_form.endless_page = shows_endless_page(state.notebook.document);
  const ui::FrameInputs inputs{state.notebook.document, actions::save_status(state), update_available, now,
                               state.workers.updater ? &state.workers.updater->state : nullptr, page_form,
                               canvas.view.viewport.user_zoom};
  ActionList actions = ui::draw_ui(state.ui, state.settings, inputs, frame_bodies(state));
  take_pass_layout(state, scale);
  ThumbnailRequests thumbnails;
  apply_actions(state, std::move(actions), thumbnails, loop);
  settings_upkeep(state);
  take_text_edit(state);
  end_left_edit(state);
  state.gui->end_frame();
  state.gui->update_text_input(*state.window, state.editing.open_text.has_value());
  if (state.input.text_input) {
    platform::text_input_step(*state.input.text_input);
    // A text field took the keyboard: the input method learns there is text before the cursor.
    if (state.gui->text_input() && !state.input.text_input_enabled) platform::offer_surrounding_text(*state.input.text_input);
  }
  state.input.text_input_enabled = state.gui->text_input();
  settle_held_input(state, HeldInputMoment::FrameDrawn);
  schedule_interface_frames(state, now);

  // The canvas shows the current page with its strokes as they stand after the actions.
  Page& page = state.notebook.document.current_page();
  if (!gpu::canvas_shows(canvas, page)) canvas.sync_renderer_page(page);
  gpu::follow_selection_drag(canvas, page, state.editing.selection);
  // The page turned from is drawn beside the new one from its buffers.
  const std::vector<size_t> drawn = prepare_neighbours(state);
  update_canvas_textures(state, thumbnails);
  GuiPass gui(state.gui.get(), state.editing.open_text.has_value() && state.ui.tools.edit_has_keyboard);
  const bool trim_at_ink = canvas.trim_when_ink_drawn;
  switch (gpu::render_frame(canvas, &gui)) {
    case gpu::FrameResult::Reconfigure:
      gpu::configure_canvas_surface(canvas, canvas.view.surface_width, canvas.view.surface_height,
                                    std::string(tr(no_adapter_message())));
      canvas.sync_renderer_page(page);
      break;
    case gpu::FrameResult::Timeout: std::fputs("Surface present timeout\n", stderr); break;
    case gpu::FrameResult::Done: break;
  }
  if (const std::optional<gpu::Surface>& surface = canvas.gpu.surface) {
    state.window->set_swap_waits(swap_waits_for_display({surface->swap_interval,
                                                         is_software_renderer(canvas.gpu.adapter.info.name),
                                                         surface->last_swap, state.window->refresh_period()}));
  }
  // Once the frame is on the screen, the pages it does not draw give back what the budgets do
  // not keep: a page left parked by a turn is read back from its buffers after the turn's frame
  // (settle_held_pages), not before it.
  size_t pages_given_back =
      gpu::keep_page_geometry_in_budget(canvas, state.notebook.document.pages, page_size_runs(state.notebook.document),
                                        state.notebook.document.current);
  // Not while a stroke is drawn: freeing a page's content takes the thread for a moment.
  if (!state.input.live_stroke) pages_given_back += keep_page_records_in_budget(state, drawn);
  // A moved view was shown from the last picture: its ink is drawn now that it is on screen.
  gpu::draw_owed_ink(canvas);
  prepare_pages_ahead(state, system_monotonic_clock().now());
  // A full page reaches the ink cache over a few frames.
  if (gpu::ink_cache_filling(canvas)) state.window->request_redraw();
  state.gui->frame_presented();
  // What pages gave back stays resident in the middle of the heap; once it has grown by a step
  // the heap is trimmed, after the frame is on the screen and only in a frame that gave pages
  // back (the first frame notes where the growth counts from).
  // The frame that completed a dense page's ink trimmed before it was shown: once is enough.
  const bool trimmed_in_frame = trim_at_ink && !canvas.trim_when_ink_drawn;
  if (std::exchange(canvas.heap_trim_owed, false) && (trimmed_in_frame || trim_heap())) {
    note_heap_slack(state.heap_trim, read_heap_figures(), true);
  } else if ((pages_given_back > 0 || !state.heap_trim.slack) && !state.input.live_stroke) {
    (void)trim_heap_when_due(state.heap_trim);
  }
}

}  // namespace tavrin
