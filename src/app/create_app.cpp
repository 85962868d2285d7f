#include "app/create_app.h"
#include "app/pen_step.h"
#include "app/sync_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "app/app_services.h"
#include "app/text_layout.h"
#include "gpu/gl.h"
#include "gpu/targets.h"
#include "i18n/i18n.h"
#include "interface/tool_style.h"
#include "interface/notebook_tabs.h"
#include "shell/banner.h"
#include "shell/lock_outcome.h"
#include "shell/notebook_choice.h"
#include "storage/stamps.h"
#include "autosave/file_page_store.h"
#include "storage/library_scan.h"
#include "autosave/notebook_access.h"
#include "autosave/recovery.h"
#include "storage/notebook_dir.h"
#include "storage/storage_location.h"
#include "storage/trash.h"
#include "interface/library_refresh.h"
#include "storage/paths.h"
#include "interface/toast.h"
#include "render/texture_source.h"
#include "platform/event_pump.h"
#include "shell/window_icon.h"
#include "update/download.h"

namespace tavrin {

std::filesystem::path storage_root_from(const UiSettings& settings) {
  if (settings.storage_dir) return *settings.storage_dir;
  return default_notebooks_dir();
}

Result<std::unique_ptr<gpu::Canvas>, AppError> create_canvas(const platform::Window& window) {
  const auto [w, h] = window.inner_size();
  const platform::GpuWindowHandles handles = window.gpu_handles();
  // The memory of the targets is written by helpers while the driver loads; at four samples, the
  // most the canvas takes.
  gpu::WarmHeap warm = gpu::start_warm_heap(gpu::first_target_bytes(w, h, 4, true));
  auto instance = gpu::create_instance(handles.platform, handles.display);
  if (!instance) {
    gpu::release_warm_heap(warm);
    return make_error(AppError::from_text(instance.error(), StartupFault::NoGraphicsDriver));
  }
  auto surface = gpu::create_window_surface(*instance, handles.native);
  gpu::release_warm_heap(warm);
  if (!surface) return make_error(AppError::from_text(surface.error(), StartupFault::NoGraphicsDriver));
  auto made = gpu::create_canvas(std::move(instance).value(), std::move(surface).value(), w, h);
  if (!made) {
    const gpu::CanvasGpuError& e = made.error();
    return make_error(AppError::from_text(e.no_adapter ? std::string(tr(e.text)) : e.text));
  }
  // A driver with targets of its own memory leaves the warmed heap unused: it goes back.
  if (!gpu::targets_in_process_heap((*made)->gpu.adapter.info)) (void)malloc_trim(0);
  return std::move(made).value();
}

namespace {

// The notebook the start opens, and the scan it was chosen from.
struct StartupOpening {
  std::vector<LibraryEntry> library;
  Result<StartupNotebook, AppError> notebook = make_error(AppError::from_text(std::string()));
};

// The window while the notebook is read: the interface's fill, so that it shows a drawn window
// and not what lay under it.
void draw_waiting_frame(gpu::Canvas& canvas) {
  if (!canvas.gpu.surface) return;
  const gpu::AcquiredTexture frame = gpu::acquire_texture(*canvas.gpu.surface);
  if (frame.outcome != gpu::AcquireOutcome::Good && frame.outcome != gpu::AcquireOutcome::Suboptimal) return;
  glBindFramebuffer(GL_FRAMEBUFFER, frame.view.framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(frame.view.width), static_cast<GLsizei>(frame.view.height));
  glClearColor(30.0f / 255.0f, 30.0f / 255.0f, 34.0f / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  gpu::present(*canvas.gpu.surface);
}

// A close request or Ctrl+Q while the notebook is still being read ends the program at once:
// nothing is open, so nothing is unsaved, and the reading thread only reads (a notebook it makes
// is written atomically). Waiting for a read of millions of pages would leave the window deaf.
[[noreturn]] void end_while_opening() {
  std::printf("[Shutdown] Sichere alle ungespeicherten Daten auf Festplatte...\n");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

// Purges the trash, scans the library and opens the notebook to show, on a thread of its own: a
// notebook of millions of pages takes seconds to read, and meanwhile the window keeps answering
// the window system (its events stay queued for the loop), is drawn, and ends on a close
// request.
StartupOpening open_while_answering(const std::filesystem::path& root, gpu::Canvas& canvas) {
  const auto open = [root] {
    purge_trash(root);
    // The newest notebook that is not damaged, else "default".
    StartupOpening out;
    out.library = scan_library(root);
    const NotebookChoice choice = choose_startup_notebook(out.library);
    out.notebook = open_startup_notebook(root, choice, out.library, app_text_layouter());
    return out;
  };
  // A thread of its own, not std::async, whose future would wait for the read at an early end.
  auto promise = std::make_shared<std::promise<StartupOpening>>();
  std::future<StartupOpening> opening = promise->get_future();
  try {
    std::thread([open, promise] {
      pthread_setname_np(pthread_self(), "startup-open");
      try {
        promise->set_value(open());
      } catch (...) {
        promise->set_exception(std::current_exception());  // as the read on this thread would throw
      }
    }).detach();
  } catch (const std::system_error&) {
    return open();  // no thread to be had: read here
  }
  constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
  auto next_frame = std::chrono::steady_clock::now();
  while (opening.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    platform::pump_window_events();
    if (platform::quit_is_queued()) end_while_opening();
    if (std::chrono::steady_clock::now() >= next_frame) {
      draw_waiting_frame(canvas);
      next_frame = std::chrono::steady_clock::now() + kRedrawEvery;
    }
  }
  return opening.get();
}

}  // namespace

Result<std::unique_ptr<AppState>, AppError> create_app(platform::ActiveEventLoop& loop, const BuildTrust& trust) {
  auto state = std::make_unique<AppState>();
  AppState& s = *state;
  const Instant start = system_monotonic_clock().now();
  s.input.time_origin = start;
  s.input.rest_since = start;

  // Settings; without a configuration directory the defaults, and saves do nothing.
  if (auto dir = config_dir()) {
    s.settings_path = *dir / "ui.json";
    s.settings = read_ui_settings(*s.settings_path);
  }

  // Language, before anything is translated: the settings' choice, else the environment's.
  if (s.settings.language) {
    set_ui_is_english(*s.settings.language == Language::English);
  } else {
    set_ui_is_english(ui_language_is_english());
  }

  // Window.
  platform::WindowAttributes attributes;
  attributes.title = "tavrin";
  attributes.width = kWindowWidth;
  attributes.height = kWindowHeight;
  attributes.icon = window_icon();
  auto window = loop.create_window(attributes);
  if (!window) return make_error(AppError::from_text(window.error()));
  s.window = std::move(window).value();
  // The interface's first atlas is rasterised meanwhile; the interface takes it below.
  FirstUiFonts first_fonts = start_first_ui_fonts(*s.window);

  // GPU canvas.
  auto canvas = create_canvas(*s.window);
  if (!canvas) {
    if (first_fonts.worker.joinable()) first_fonts.worker.join();
    return make_error(std::move(canvas).error());
  }
  s.canvas = std::move(canvas).value();
  s.canvas->text_layouter = &app_text_layouter();

  // The interface, on the canvas's context.
  auto gui = Gui::create(*s.window, std::move(first_fonts));
  if (!gui) return make_error(AppError::from_text(gui.error()));
  s.gui = std::move(gui).value();

  // The pen tablet, Wayland's text input and the touch hook.
  start_pen_tablet(s);

  // Storage root, then the trash entries of 30 days and more, the library and the notebook.
  s.notebook.storage_root = storage_root_from(s.settings);
  StartupOpening opening = open_while_answering(s.notebook.storage_root, *s.canvas);
  const std::vector<LibraryEntry>& library = opening.library;
  auto& notebook = opening.notebook;
  if (!notebook) return make_error(std::move(notebook).error());
  s.notebook.notebook_dir = std::move(notebook->dir);
  s.notebook.document = std::move(notebook->doc);
  s.notebook.manifest = std::move(notebook->manifest);

  // Autosave, running before the lock is taken; switched off below when locking fails.
  s.notebook.autosave.emplace(s.notebook.notebook_dir, std::make_shared<FilePageStore>(), std::make_shared<SteadyClock>());

  // The tool from the settings' active slots; a stored value the interface cannot work with is
  // replaced, and the first frame saves the record.
  if (keep_settings_usable(s.settings)) s.ui.settings_changed = true;
  load_tool_choice(s.ui.tools, s.settings);
  // The interface's copies of the open notebook.
  s.ui.library_view.active_notebook = s.notebook.manifest.id;
  s.ui.library_view.active_title = s.notebook.manifest.title;
  s.ui.panels.storage_path = s.notebook.storage_root.string();
  // The library list, library.json's folders, and the tabs of the settings cleaned against
  // them; the open notebook keeps one.
  // A notebook created just now is not in the scan taken to choose it: the list is read again.
  if (notebook->created) {
    refresh_library(s.notebook.storage_root, s.ui.library_view, s.settings.open_tabs);
  } else {
    refresh_library(s.notebook.storage_root, s.ui.library_view, s.settings.open_tabs, library);
  }
  s.ui.panels.stamps = load_stamps(s.notebook.storage_root, app_text_layouter());
  s.editing.math_assist.enabled = s.settings.math_assist;

  // Notice of a failed load.
  if (notebook->notice) set_error_toast(s.ui.overlays.toast, *notebook->notice, std::chrono::steady_clock::now());

  // The PDF render thread; it asks the window for a redraw after each finished page.
  auto pdf_render = start_pdf_renderer([redraw = s.window->redraw_requester()] { redraw.request(); });
  if (!pdf_render) return make_error(AppError::from_text(pdf_render.error()));
  s.workers.pdf_render = std::move(pdf_render).value();
  // The picture decode thread, likewise after each picture.
  auto pictures =
      start_picture_decoder(picture_texture_levels, [redraw = s.window->redraw_requester()] { redraw.request(); });
  if (!pictures) return make_error(AppError::from_text(pictures.error()));
  s.workers.picture_decode = std::move(pictures).value();

  // The notebook lock. Without it the notebook is only shown: another writer may be at work.
  auto locked = lock_notebook_dir(s.notebook.notebook_dir);
  if (locked) {
    s.notebook.lock.emplace(std::move(locked).value());
    if (std::optional<ShareMarker> share = keep_view_only_share(s.notebook.notebook_dir, s.notebook.document, *s.notebook.autosave)) {
      s.ui.tools.view_only_share = share->owner_name;
    }
    const Instant now = system_monotonic_clock().now();
    if (std::optional<std::string> status = notebook_presence_status(&*s.notebook.lock, s.ui.tools.read_only)) {
      // It replaces the message shown so far (a failed load's notice) and keeps its warning mark.
      const bool error = s.ui.overlays.toast && s.ui.overlays.toast->error;
      s.ui.overlays.toast = Toast{std::move(*status), now, error};
    }
  } else {
    const LockFailure failure = lock_failure(locked.error());
    std::fputs(failure.console_line.c_str(), stderr);
    set_autosave_disabled(*s.notebook.autosave, true);
    s.notebook.autosave->status = SaveStatus::Saved;
    mark_notebook_read_only(s.notebook.document);
    s.ui.tools.read_only = true;
    set_error_toast(s.ui.overlays.toast, failure.toast, std::chrono::steady_clock::now());
  }

  // Recovery copies of an earlier run (an emergency export, a failed switch) are named at every
  // start until they are gone: nothing reads them back, the person has to know they are there.
  const std::vector<FoundRecoveryCopies> recovery_copies = find_recovery_copies(emergency_export_dirs());
  for (const FoundRecoveryCopies& found : recovery_copies) {
    std::string line = "[Recovery] Wiederherstellungskopien in " + found.dir.string() + ":";
    for (const std::string& name : found.names) line += " " + name;
    std::fprintf(stdout, "%s\n", line.c_str());
  }
  if (std::optional<std::string> notice = recovery_copies_notice(recovery_copies)) {
    if (s.ui.overlays.toast) {
      s.ui.overlays.toast->text += "\n" + *notice;
    } else {
      set_toast(s.ui.overlays.toast, std::move(*notice), std::chrono::steady_clock::now());
    }
  }

  // The watch for outside changes: the files as they are now are its baseline.
  s.notebook.disk_watch = DiskWatch::create(s.notebook.notebook_dir, system_monotonic_clock().now());

  // Handwriting recognition: installed when the model's files are there; its worker starts on
  // first use.
  s.workers.ocr.view = initial_ocr_view();
  s.workers.ocr.source_from_environment = trust.environment_overrides;
  // The Nextcloud connection: the sync record on the storage root and the open notebook, then
  // the stored account, with which the sync thread starts.
  {
    std::lock_guard lock(s.workers.sync.shared->mutex);
    s.workers.sync.shared->local_root = s.notebook.storage_root;
    s.workers.sync.shared->open_notebook = s.notebook.notebook_dir.filename().string();
    s.workers.sync.shared->deadline = SyncClock::now();
  }
  start_sync_from_account_file(s);

  // The updater: the last run's downloads go, then the release check of every start.
  clear_update_cache();
  s.workers.updater.emplace(make_updater(detect_install_kind(), update_settings_from_environment(trust)));
  s.ui.windows.update_server_input = s.workers.updater->settings.server;
  start_release_check(*s.workers.updater);

  // Paper, pattern, the displayed page and the live-stroke style.
  gpu::Canvas& c = *s.canvas;
  gpu::set_paper_colour(c, static_cast<uint8_t>(s.settings.paper_theme), s.settings.adapt_ink_colors);
  const auto pattern = static_cast<uint8_t>(s.settings.pattern_color);
  if (pattern != c.pattern_colour) {
    c.pattern_colour = pattern;
    gpu::update_paper_pattern(c);
  }
  c.sync_renderer_page(s.notebook.document.current_page());
  c.live.live_colour = s.ui.tools.pen_colour;
  c.live.live_width_mm = s.ui.tools.pen_width_mm;
  c.live.spline_style = live_smoothing(s.ui.tools.pen_width_mm);

  // Fling diagnostics: any value switches them on, also an empty one.
  if (std::getenv("TAVRIN_DEBUG_FLING") != nullptr) {
    std::fputs("[Nachgleiten] Diagnose aktiv – bitte mit dem Finger wischen\n", stderr);
    s.input.debug_fling = true;
  }

  refresh_window_title(s);
  print_startup_banner();
  return state;
}

}  // namespace tavrin
