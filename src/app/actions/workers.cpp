// Background work and quitting.
//
// The PDF and page picture exports start their threads here; their outcome comes back through
// the idle step. The release check and update start their one-shot jobs through the updater.
// The quit dialog's retry, emergency export and forced quit work. (Recognition, the Nextcloud
// account and sharing have their own files.)
#include "app/actions/handlers.h"
#include "app/actions/effects.h"
#include "app/actions/nextcloud.h"
#include "app/actions/updates.h"
#include "app/import_step.h"
#include "app/quit.h"
#include "export/page_content.h"
#include "export/page_image.h"
#include "i18n/i18n.h"
#include "interface/badge.h"
#include "interface/file_browser.h"
#include "interface/toast.h"
#include "render/page_render_data.h"

namespace tavrin::actions {
namespace {

// Exports draw the pattern in the export's own shade of the chosen pattern colour.
Rgba export_pattern_colour(const AppState& state) { return tavrin::export_pattern_colour(static_cast<uint8_t>(state.settings.pattern_color)); }

std::function<void()> redraw_request(const AppState& state) {
  return [window = state.window] {
    if (window) window->request_redraw();
  };
}

// A comment's note in an export takes the colour of its author's badge.
Rgba author_badge_colour(std::string_view author) {
  const Rgba8 c = badge_colour(author);
  return Rgba{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
}

void show_start(AppState& state, const Status<std::string>& started, std::string_view running) {
  if (started) toast(state, std::string(tr(running)));
  else set_error_toast(state.ui.overlays.toast, format_named(tr("Export fehlgeschlagen: {err}"), {{"err", started.error()}}),
                       std::chrono::steady_clock::now());
  request_redraw(state);
}

}  // namespace

void run(AppState& state, action::ExportPdf&, ActionFrame&) {
  const auto started = start_pdf_export(state.notebook.document, state.notebook.notebook_dir, documents_dir(), state.notebook.manifest.title,
                                        export_pattern_colour(state), state.workers.exports.first, redraw_request(state),
                                        author_badge_colour);
  show_start(state, started, "PDF-Export läuft…");
}

void run(AppState& state, action::ExportPageImage& a, ActionFrame&) {
  const ImageExportKind kind = a.format == action::kPageImageSvg              ? ImageExportKind::Svg
                               : a.format == action::kPageImageTransparentPng ? ImageExportKind::TransparentPng
                                                                      : ImageExportKind::Png;
  const auto started = start_page_image_export(kind, state.notebook.document.current_page(), state.notebook.document.current + 1,
                                               state.notebook.notebook_dir, documents_dir(), state.notebook.manifest.title,
                                               export_pattern_colour(state), state.workers.exports.first, redraw_request(state),
                                               author_badge_colour);
  show_start(state, started, "Seite wird exportiert …");
}
void run(AppState& state, action::CheckForUpdates&, ActionFrame&) { check_for_updates_now(state); }
void run(AppState& state, action::InstallUpdate& a, ActionFrame&) { install_update(state, a.asset); }
void run(AppState& state, action::ApplyUpdate& a, ActionFrame&) { apply_update(state, a.file); }
// Only an https address, a local folder or the login page the login flow let through reaches
// the desktop's opener; a failure is ignored.
void run(AppState& state, action::OpenUrl& a, ActionFrame&) {
  if (!open_login_page(state, a.target)) open_target(a.target);
}
void run(AppState& state, action::SaveUpdateServerSettings& a, ActionFrame&) {
  save_update_server_settings(state, std::move(a.server), std::move(a.token));
}

void run(AppState& state, action::RetryQuit&, ActionFrame& frame) { retry_quit(state, frame.loop); }
void run(AppState& state, action::EmergencyExport&, ActionFrame& frame) { emergency_export_quit(state, frame.loop); }
void run(AppState&, action::ForceQuit&, ActionFrame& frame) { force_quit(frame.loop); }
void run(AppState&, action::EndAfterEmergencyExport&, ActionFrame& frame) { frame.loop.exit(); }

void run(AppState& state, action::CancelWork&, ActionFrame&) { cancel_work_under_way(state); }

}  // namespace tavrin::actions
