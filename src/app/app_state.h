// The one record of everything the running application owns. Built whole by create_app on the
// first resume, lent to every handler step on the UI thread, dropped by main after the loop.
//
// Teardown order matters (the autosave must finish while the notebook lock is held, the PDF
// render and picture decode threads must be told to stop before the lock goes, the presence
// file goes last), so the destructor releases the members explicitly in declaration order
// rather than leaving it to C++'s reverse order.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/gui.h"
#include "app/storage_move.h"
#include "autosave/autosave.h"
#include "base/clock.h"
#include "model/document.h"
#include "render/view_limits.h"
#include "gpu/canvas_renderer.h"
#include "gpu/pdf_previews.h"
#include "import/import_thread.h"
#include "model/manifest_records.h"
#include "ocr/ocr_state.h"
#include "editing/make_space.h"
#include "editing/math_assist.h"
#include "editing/page_actions.h"
#include "export/export_job.h"
#include "render/pdf_render.h"
#include "render/picture_decode.h"
#include "platform/window.h"
#include "platform/window_event.h"
#include "editing/clipboard.h"
#include "interface/pen_input.h"
#include "interface/touch_input.h"
#include "platform/wayland_tablet.h"
#include "platform/wayland_text_input.h"
#include "platform/wayland_touch.h"
#include "editing/selection.h"
#include "storage/disk_watch.h"
#include "storage/library_scan_thread.h"
#include "storage/lock.h"
#include "storage/page_loader.h"
#include "storage/presence.h"
#include "editing/text_boxes.h"
#include "settings/ui_settings.h"
#include "interface/share_window.h"
#include "interface/ui_state.h"
#include "update/updater.h"
#include "sync/secret_store.h"
#include "sync/sync_shared.h"

namespace tavrin {

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  // Members, in teardown order.
  std::unique_ptr<Gui> gui;  // first: it releases GL objects on the canvas's context
  // The pages sidebar's PDF thumbnails, GL textures on the canvas's context like the GUI's.
  gpu::PdfPreviewTextures pdf_previews;
  std::optional<std::filesystem::path> settings_path;  // config_dir()/ui.json; none without one
  UiSettings settings;
  std::shared_ptr<platform::Window> window;
  std::unique_ptr<gpu::Canvas> canvas;  // present once create_app has finished
  // The open notebook: its directory inside the storage root, pages and manifest, and the
  // autosave that writes them (its worker runs from start-up to the shutdown save).
  std::filesystem::path storage_root;
  std::filesystem::path notebook_dir;
  Document document = Document::create();
  NotebookManifest manifest;
  std::optional<Autosave> autosave;
  std::optional<DeletedPage> deleted_page;  // the page removed last, for restoring
  UiState ui;
  MathAssistState math_assist;
  PdfRenderClient pdf_render;  // the "pdf-render" thread, told to stop before the lock goes
  PictureDecodeClient picture_decode;  // the "picture-decode" thread, likewise
  PageLoaderClient page_loader;  // the "page-load" thread, started on first use, never waited for
  std::optional<NotebookLock> lock;  // none when locking failed: the notebook is read-only
  // Where this device's presence file was last written (a shared notebook only); its file is
  // removed when the state is dropped.
  std::optional<PresenceLocation> presence;
  PresenceWriter presence_writer;  // writes and removes that file off the UI thread
  std::optional<DiskWatch> disk_watch;  // outside changes to the open notebook's directory
  // The share window's search field.
  ShareWindowState share_window;
  // A move of the library to another storage location, while its copy runs.
  std::optional<StorageMoveJob> storage_move;
  // The library list read in the background; the frame installs what comes back.
  LibraryScans library_scans;
  // The PDF and page picture exports' threads send their outcome here; the idle step shows it.
  std::pair<Sender<ExportResult>, Receiver<ExportResult>> exports = make_channel<ExportResult>();
  // Imports of other programs' files running off the UI thread; the frame installs each result.
  ImportJobs imports;

  // Plain values.
  bool debug_fling = false;  // TAVRIN_DEBUG_FLING was present at start
  Instant time_origin{};     // stroke point times are seconds since it
  Instant rest_since{};
  std::optional<Instant> redraw_at;  // a redraw the frame asked for later
  FollowView last_follow_view;       // the view at which the frame's page follow last ran
  // The pointer as the window last reported it (physical pixels), and whether the press now
  // held down went to the interface rather than the canvas.
  std::optional<std::pair<float, float>> pointer_px;
  bool press_on_ui = false;
  // Page-form flags, refreshed before every idle step and window event.
  bool continuous_layout = false;
  bool endless_page = false;
  bool can_switch_endless = false;

  // Keyboard.
  platform::Modifiers modifiers;
  bool space_held = false;        // Space is down: the pointer pans
  bool pointer_pan = false;       // a pan by the pointer runs
  bool finish_text_edit = false;  // Escape asks the next frame to commit the text box being edited

  // Mouse drawing.
  float pan_anchor_x = 0.0f;
  float pan_anchor_y = 0.0f;
  float pressure = 0.5f;  // given to the canvas for pointer strokes
  bool live_stroke = false;
  bool mouse_stroke = false;
  float rest_anchor_x = 0.0f;  // where the pointer last moved by more than 6 px x scale
  float rest_anchor_y = 0.0f;
  bool shape_snapped = false;
  std::optional<RecognizedShape> pending_shape;
  // The live stroke's point count when the resting snap last found no figure: the same points
  // are not recognised again while the pointer keeps resting.
  std::optional<size_t> snap_failed_at;

  // The other tools on the canvas.
  bool erasing = false;  // the eraser is down: from a right press (or an eraser press) to any release
  // A right press on the page that has erased nothing and stayed within 10 px × scale: its
  // release opens the canvas context menu there.
  std::optional<std::pair<float, float>> context_press_px;
  Selection selection;
  ClipboardState clipboard;  // what the program remembers of its own last copy
  MakeSpaceDrag make_space_drag;
  std::optional<OpenTextBox> open_text;  // the text box being edited
  TextToolSettings text_tool;

  // Pen tablet, touch and the Wayland text input (the layers only on a Wayland window).
  platform::TabletLayerPtr tablet;
  std::unique_ptr<platform::TextInputState> text_input;
  std::unique_ptr<platform::TouchHook> touch_hook;
  bool text_input_enabled = false;  // a text field had the keyboard in the last frame
  PenState pen;                                      // the pen's tool, touch, pressure and button
  bool pen_near = false;                             // the pen is in range (as `pen.near`)
  bool pen_stroke = false;                           // the live stroke is the pen's
  std::optional<Instant> pen_left_at;
  TouchFilter touch_filter;                          // palm and interface fingers
  std::map<uint64_t, Vec2> touch_points;             // page fingers: last position (pixels)
  std::optional<Vec2> finger_pan_anchor;             // one finger pans
  bool multi_touch = false;                          // two fingers were down: inert until all lift
  std::optional<std::pair<Vec2, float>> pinch;       // midpoint and distance at the last step
  std::optional<TouchTimeBase> touch_time_base;
  bool finger_tool = false;                          // one finger works the tool (no pan)
  bool finger_stroke = false;                        // the live stroke is a finger's
  std::optional<LongPress> long_press;               // a finger that may open the canvas menu
  FlingTracker fling;
  PanStats pan_stats;                                // the one-finger pan, for the glide diagnostics
  // Self-update: the release check, the download and what the update centre shows.
  std::optional<Updater> updater;
  // The Nextcloud connection: the account, the record shared with the sync thread and the
  // login, and the sync thread itself.
  SyncHandle sync;
  // Handwriting recognition: the model's status, the worker's channels, the page waiting.
  OcrState ocr;
  // Where the Nextcloud app password is kept: the desktop's secret service.
  std::shared_ptr<SecretStore> secrets = make_secret_service_store();
};

}  // namespace tavrin
