// Background work and quitting.
//
// The PDF and page picture exports start their threads here; their outcome comes back through
// the idle step. Handwriting recognition, the release check and update, the Nextcloud account,
// its sync and shares need workers the program does not have yet: those actions do nothing.
// The quit dialog's retry, emergency export and forced quit work.
#include "app/actions/effects.h"
#include "app/actions/handlers.h"
#include "app/quit.h"
#include "export/page_image.h"
#include "i18n/i18n.h"
#include "interface/file_browser.h"
#include "interface/toast.h"
#include "render/page_render_data.h"

namespace tavrin::actions {
namespace {

// Exports draw the pattern as on white paper, in the chosen pattern colour.
Rgba export_pattern_colour(const AppState& state) { return pattern_colour_rgba(0, state.ui.pattern_colour); }

std::function<void()> redraw_request(const AppState& state) {
  return [window = state.window] {
    if (window) window->request_redraw();
  };
}

void show_start(AppState& state, const Status<std::string>& started, std::string_view running) {
  if (started) toast(state, std::string(tr(running)));
  else set_error_toast(state.ui.toast, format_named(tr("Export fehlgeschlagen: {err}"), {{"err", started.error()}}),
                       std::chrono::steady_clock::now());
  request_redraw(state);
}

}  // namespace

void run(AppState& state, action::ExportPdf&, ActionFrame&) {
  const auto started = start_pdf_export(state.document, state.notebook_dir, documents_dir(), state.manifest.title,
                                        export_pattern_colour(state), state.exports.first, redraw_request(state));
  show_start(state, started, "PDF-Export läuft…");
}

void run(AppState& state, action::ExportPageImage& a, ActionFrame&) {
  const ImageExportKind kind = a.format == action::kPageImageSvg              ? ImageExportKind::Svg
                               : a.format == action::kPageImageTransparentPng ? ImageExportKind::TransparentPng
                                                                      : ImageExportKind::Png;
  const auto started = start_page_image_export(kind, state.document.current_page(), state.document.current + 1,
                                               state.notebook_dir, documents_dir(), state.manifest.title,
                                               export_pattern_colour(state), state.exports.first, redraw_request(state));
  show_start(state, started, "Seite wird exportiert …");
}
void run(AppState&, action::DownloadOcrModel&, ActionFrame&) {}
void run(AppState&, action::RemoveOcrModel&, ActionFrame&) {}
void run(AppState&, action::IndexHandwriting&, ActionFrame&) {}
void run(AppState&, action::ConvertHandwriting&, ActionFrame&) {}
void run(AppState&, action::CheckForUpdates&, ActionFrame&) {}
void run(AppState&, action::InstallUpdate&, ActionFrame&) {}
void run(AppState&, action::ApplyUpdate&, ActionFrame&) {}
void run(AppState&, action::OpenUrl&, ActionFrame&) {}
void run(AppState&, action::SaveUpdateServerSettings&, ActionFrame&) {}
void run(AppState&, action::NextcloudConnect&, ActionFrame&) {}
void run(AppState&, action::CancelNextcloudLogin&, ActionFrame&) {}
void run(AppState&, action::SyncNow&, ActionFrame&) {}
void run(AppState&, action::NextcloudDisconnect&, ActionFrame&) {}
void run(AppState&, action::SearchSharees&, ActionFrame&) {}
void run(AppState&, action::CreateShare&, ActionFrame&) {}
void run(AppState&, action::DeleteShare&, ActionFrame&) {}

void run(AppState& state, action::RetryQuit&, ActionFrame& frame) { retry_quit(state, frame.loop); }
void run(AppState& state, action::EmergencyExport&, ActionFrame& frame) { emergency_export_quit(state, frame.loop); }
void run(AppState&, action::ForceQuit&, ActionFrame& frame) { force_quit(frame.loop); }

}  // namespace tavrin::actions
