// The open notebook as the application holds it: where it lives (the storage root and its
// directory there), its pages and manifest, the autosave that writes them (its worker runs from
// start-up to the shutdown save), the page deleted last, the lock, this device's presence file
// and the watch on outside changes. Plain data; the application state drops its members in
// teardown order (app/app_state.h).
#pragma once

#include <filesystem>
#include <optional>

#include "autosave/autosave.h"
#include "editing/page_actions.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "render/page_records.h"
#include "storage/disk_watch.h"
#include "storage/lock.h"
#include "storage/presence.h"

namespace tavrin {

struct OpenNotebook {
  std::filesystem::path storage_root;
  std::filesystem::path notebook_dir;
  Document document = Document::create();
  NotebookManifest manifest;
  std::optional<Autosave> autosave;
  std::optional<DeletedPage> deleted_page;  // the page removed last, for restoring
  std::optional<NotebookLock> lock;  // none when locking failed: the notebook is read-only
  // Where this device's presence file was last written (a shared notebook only); its file is
  // removed when the state is dropped.
  std::optional<PresenceLocation> presence;
  std::optional<DiskWatch> disk_watch;  // outside changes to the open notebook's directory
  PageRecordKeeping page_records;  // the pages left behind that still hold their content
};

}  // namespace tavrin
