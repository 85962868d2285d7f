#include "app/app_state.h"

#include <cstdio>

#include "export/export_job.h"

namespace tavrin {

AppState::~AppState() {
  gui.reset();
  gpu::release_pdf_previews(pdf_previews, ui.panels.pdf_thumbnails);
  // The state's window reference goes first; the window itself stays until the canvas has
  // released the GPU objects made on its display.
  std::shared_ptr<platform::Window> last_window = std::move(window);
  canvas.reset();
  // The tablet, the text input, the touch hook and a Wayland clipboard live on the window's
  // display connection, which goes with the last window: they go first.
  input.tablet.reset();
  input.text_input.reset();
  input.touch.touch_hook.reset();
  editing.clipboard.connection.reset();
  last_window.reset();
  // A worker still running (the loop ended without the shutdown save) is stopped in order
  // here, so the last writes finish while the notebook lock is still held.
  notebook.autosave.reset();
  // The PDF render and picture decode threads are told to stop and detached, not waited for.
  drop_pdf_render_client(workers.pdf_render);
  drop_picture_decode_client(workers.picture_decode);
  // Likewise the page loader: a huge page being parsed must not hold up quitting.
  drop_page_loader(workers.page_loader);
  // An export still running is not waited for either; what it began in the Documents folder
  // (the reserved name and its temporary) is removed, so no partial file is left behind.
  if (const size_t abandoned = abandon_unfinished_exports(); abandoned > 0) {
    std::printf("[Shutdown] %zu unfertige(r) Export(e) abgebrochen und entfernt.\n", abandoned);
    std::fflush(stdout);
  }
  // The recognition worker is told to stop after the page in hand; quitting does not wait for it.
  stop_ocr_worker(workers.ocr);
  // The lock removes its own open marker, then releases the flock.
  notebook.lock.reset();
  // Last: this device's presence file, so other devices stop listing it (after the writes
  // still queued, which could bring it back).
  workers.presence_writer.finish();
  (void)remove_own_presence(notebook.presence);
}

}  // namespace tavrin
