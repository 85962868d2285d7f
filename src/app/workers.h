// The application's workers and their handles: the PDF render, picture decode and page-load
// threads, the presence writer, the exports' and imports' outcomes, the library scans, a
// storage move, the updater, the Nextcloud sync thread and its secret store, and handwriting
// recognition. Each is driven by its own idle step; the application state stops them in
// teardown order (app/app_state.h).
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "app/storage_move.h"
#include "base/channel.h"
#include "export/export_job.h"
#include "import/import_thread.h"
#include "ocr/ocr_state.h"
#include "render/pdf_render.h"
#include "render/picture_decode.h"
#include "storage/library_scan_thread.h"
#include "storage/page_loader.h"
#include "storage/presence.h"
#include "sync/secret_store.h"
#include "sync/sync_shared.h"
#include "update/updater.h"

namespace tavrin {

struct Workers {
  PdfRenderClient pdf_render;  // the "pdf-render" thread, told to stop before the lock goes
  PictureDecodeClient picture_decode;  // the "picture-decode" thread, likewise
  PageLoaderClient page_loader;  // the "page-load" thread, started on first use, never waited for
  PresenceWriter presence_writer;  // writes and removes the presence file off the UI thread
  // A move of the library to another storage location, while its copy runs.
  std::optional<StorageMoveJob> storage_move;
  // The library list read in the background; the frame installs what comes back.
  LibraryScans library_scans;
  // The PDF and page picture exports' threads send their outcome here; the idle step shows it.
  std::pair<Sender<ExportResult>, Receiver<ExportResult>> exports = make_channel<ExportResult>();
  // Imports of other programs' files running off the UI thread; the frame installs each result.
  ImportJobs imports;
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
