/*
 * Turns background work into what the user sees and can stop. install_finished_imports empties the
 * list of finished imports and ends each one in a toast, installing the notebook where there is
 * one. work_progress_view reads the jobs still running and picks at most one line for the panel,
 * changing nothing. cancel_work_under_way asks those same jobs to stop; an import asked to stop
 * shows its cancelling line while it runs on and comes back through install_finished_imports as a
 * cancelled outcome.
 */
#include "app/import_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/actions/effects.h"
#include "app/notebook_switch.h"
#include "i18n/i18n.h"
#include "interface/update_status.h"
#include "ocr/model_download.h"
#include "model/page.h"
#include "storage/library_folders.h"

namespace tavrin {

std::string skipped_kinds_text(const SkippedCounts& kinds) {
  struct Names {
    SkippedKind kind;
    const char* one;
    const char* many;
  };
  // The order here is the order in the toast. Counts are looked up by the kind's enum value, so
  // rows can move without picking up another kind's count.
  static constexpr Names kNames[] = {
      {SkippedKind::Picture, "{count} Bild", "{count} Bilder"},
      {SkippedKind::Formula, "{count} LaTeX-Formel", "{count} LaTeX-Formeln"},
      {SkippedKind::Audio, "{count} Audioaufnahme", "{count} Audioaufnahmen"},
  };
  std::string list;
  for (const Names& n : kNames) {
    const uint64_t count = kinds[static_cast<size_t>(n.kind)];
    if (count == 0) continue;
    if (!list.empty()) list += ", ";
    list += format_named(tr(count == 1 ? n.one : n.many), {{"count", count}});
  }
  return list.empty() ? list : " (" + list + ")";
}

void install_finished_imports(AppState& state) {
  for (ImportOutcome& done : take_finished_imports(state.workers.imports)) {
    const ImportRequest& req = done.request;
    // Asked before the result, so that a cancelled import is reported as cancelled whether or not
    // it also carries an error.
    if (done.cancelled) {
      std::fprintf(stderr, "[Import] '%s': abgebrochen\n", req.path.string().c_str());
      actions::toast(state, format_named(tr("Import von '{title}' abgebrochen"), {{"title", req.title}}));
      actions::request_redraw(state);
      continue;
    }
    if (!done.result) {
      std::fprintf(stderr, "[Import] '%s': %s\n", req.path.string().c_str(), done.result.error().c_str());
      actions::error_toast(state, format_named(tr("Nicht importiert: {err}"), {{"err", done.result.error()}}));
      actions::request_redraw(state);
      continue;
    }
    ImportedNotebook& nb = *done.result;
    for (const std::string& note : nb.notes) std::fprintf(stderr, "[Import] '%s': %s\n", req.path.string().c_str(), note.c_str());
    const std::string name = nb.dir.filename().string();
    // Filing does not decide about opening: a message from it goes to the log, and the notebook is
    // installed either way.
    FolderOutcome filed = file_imported_notebook_in_folder(req.root, name, req.folder);
    if (filed.message) std::fprintf(stderr, "[Import] %s\n", filed.message->c_str());
    // Built while the document is still here: install_notebook gets it by move further down, so
    // the page count has to be read now.
    std::string text = format_named(tr("'{title}' importiert ({count} Seiten)"),
                                    {{"title", req.title}, {"count", static_cast<uint64_t>(nb.document.pages.size())}});
    if (nb.missing_pdf) text += format_named(tr(", PDF-Hintergrund nicht gefunden: {file}"), {{"file", *nb.missing_pdf}});
    if (nb.skipped > 0) {
      text += format_named(tr(", {count} Elemente übersprungen"), {{"count", nb.skipped}});
      text += skipped_kinds_text(nb.skipped_kinds);
    }
    // Written whole, the notebook opens as one read from disk does: its current page in memory,
    // the others read when they are shown (a long import held every page's strokes).
    for (size_t i = 0; i < nb.document.pages.size(); ++i) {
      if (i != nb.document.current) (void)release_page_record(nb.document.pages[i]);
    }
    InstallSteps steps;
    steps.touch_and_reset_view = true;
    steps.open_tab = steps.refresh_library = steps.save_tabs = steps.close_library = true;
    steps.toast = std::move(text);
    (void)install_notebook(state, nb.dir, std::move(nb.document), std::move(nb.manifest), steps);
    actions::request_redraw(state);
  }
}

void cancel_work_under_way(AppState& state) {
  cancel_imports(state.workers.imports);
  // An export stops at its next page and removes what it began; its result says so.
  for (const ExportUnderWay& e : exports_under_way()) (void)abandon_export(e.target);
  // A download stops within a second and removes what it wrote.
  if (state.workers.updater) cancel_update_download(*state.workers.updater);
  cancel_ocr_model_download(state.workers.ocr);
  actions::request_redraw(state);
}

// The first job past kWorkQuiet wins, so each list must be in start order for that to be the
// oldest. An export begun 300 ms ago is passed over and an import running for 2 s gets the line;
// once the export reaches 500 ms, it takes the line over.
std::optional<WorkProgress> work_progress_view(const ImportJobs& jobs, std::span<const ExportUnderWay> exports,
                                               const Updater* updater, const OcrState& ocr, Instant now) {
  for (const ExportUnderWay& e : exports) {
    if (now - e.started < kWorkQuiet) continue;
    const std::string name = e.target.filename().string();
    WorkProgress view;
    // The page named is the one being worked on: 3 of 10 done reads page 4 of 10. The min keeps 10
    // of 10 done from reading 11. A total of 0 means there is no page count yet to show, and the
    // text without numbers is used.
    view.text = e.pages_total > 0 ? format_named(tr("⏳ Export von '{name}': Seite {done} von {total}"),
                                                 {{"name", name},
                                                  {"done", static_cast<uint64_t>(std::min(e.pages_done + 1, e.pages_total))},
                                                  {"total", static_cast<uint64_t>(e.pages_total)}})
                                  : format_named(tr("⏳ Export von '{name}' läuft …"), {{"name", name}});
    return view;
  }
  for (const RunningImport& r : jobs.in_flight) {
    if (now - r.started < kWorkQuiet) continue;
    WorkProgress view;
    view.cancelling = r.progress->cancelled.load(std::memory_order_relaxed);
    // Whole mebibytes, rounded down: 5,767,168 bytes (5.5 MiB) show as 5, and less than 1 MiB as
    // 0.
    const uint64_t mb = r.progress->bytes.load(std::memory_order_relaxed) >> 20;
    view.text = view.cancelling ? format_named(tr("⏳ Import von '{title}' wird abgebrochen …"), {{"title", r.title}})
                                : format_named(tr("⏳ '{title}' wird importiert … {size} MB gelesen"),
                                               {{"title", r.title}, {"size", mb}});
    return view;
  }
  const auto download = [](bool cancelling, std::string line) {
    WorkProgress view;
    view.cancelling = cancelling;
    view.text = cancelling ? std::string(tr("⏳ Download wird abgebrochen …")) : std::move(line);
    return view;
  };
  if (updater && std::holds_alternative<update_state::Installing>(updater->state) && updater->download_cancel &&
      now - updater->download_started >= kWorkQuiet) {
    return download(update_download_cancelling(*updater), update_button_text(updater->state));
  }
  if (ocr.view.status == OcrStatus::Downloading && ocr.download_cancel && now - ocr.download_started >= kWorkQuiet) {
    // The clamp keeps the percentage within 0 to 100 and the unsigned cast from seeing a negative:
    // 0.426 gives 43, 1.2 gives 100.
    const auto percent = static_cast<uint64_t>(std::lround(std::clamp(ocr.view.progress, 0.0f, 1.0f) * 100.0f));
    return download(ocr_model_download_cancelling(ocr),
                    format_named(tr("⏳  Sprachpaket lädt … {percent} %"), {{"percent", percent}}));
  }
  return std::nullopt;
}

}  // namespace tavrin
