// Background work and quitting.
//
// The PDF and page picture exports start their threads here; their outcome comes back through
// the idle step. The release check and update start their one-shot jobs through the updater.
// Handwriting recognition, the Nextcloud account, its sync and shares need workers the program
// does not have yet: those actions do nothing. The quit dialog's retry, emergency export and
// forced quit work.
#include "app/actions/handlers.h"
#include "app/actions/effects.h"
#include "app/quit.h"
#include "export/page_content.h"
#include "export/page_image.h"
#include "i18n/i18n.h"
#include "interface/file_browser.h"
#include "interface/toast.h"
#include "render/page_render_data.h"
#include "update/install.h"
#include "update/updater.h"

namespace tavrin::actions {
namespace {

// Exports draw the pattern in the export's own shade of the chosen pattern colour.
Rgba export_pattern_colour(const AppState& state) { return tavrin::export_pattern_colour(state.ui.pattern_colour); }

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
void run(AppState& state, action::CheckForUpdates&, ActionFrame&) {
  if (!state.updater) return;
  start_release_check(*state.updater);
  request_redraw(state);
}

void run(AppState& state, action::InstallUpdate& a, ActionFrame&) {
  if (!state.updater) return;
  start_update_install(*state.updater, a.asset.name, a.asset.browser_download_url);
  request_redraw(state);
}

void run(AppState& state, action::ApplyUpdate& a, ActionFrame&) {
  if (!state.updater) return;
  const Updater& updater = *state.updater;
  auto applied = apply_downloaded_update(updater.install_kind, a.file, updater.ready_digest);
  if (applied) {
    toast(state, std::string(tr("Update gestartet / geöffnet")));
  } else {
    toast(state, format_named(tr("Update-Fehler: {err}"), {{"err", applied.error()}}));
  }
  request_redraw(state);
}

// Only an https address or a local folder reaches the desktop's opener; a failure is ignored.
void run(AppState&, action::OpenUrl& a, ActionFrame&) { (void)open_with_desktop(a.target); }

void run(AppState& state, action::SaveUpdateServerSettings& a, ActionFrame&) {
  if (!state.updater) return;
  state.updater->settings.server = a.server;
  state.updater->settings.token = a.token;
  toast(state, std::string(tr("Server-Einstellungen gespeichert")));
  request_redraw(state);
}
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
