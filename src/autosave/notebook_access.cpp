#include "autosave/notebook_access.h"

#include <cstdio>
#include <utility>

#include "i18n/i18n.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

void print_error_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

void set_toast(Toast& toast, std::string text, const Clock& clock) {
  toast.text = std::move(text);
  toast.shown_at = clock.now();
}

}  // namespace

void mark_notebook_read_only(Document& doc) {
  for (Page& page : doc.pages) page.read_only = true;
}

NotebookLockOutcome lock_opened_notebook(const fs::path& dir, Document& doc, Autosave& autosave) {
  NotebookLockOutcome out;
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
  if (lock) {
    out.lock = std::move(lock).value();
    set_autosave_disabled(autosave, false);
    return out;
  }
  const StorageError& err = lock.error();
  if (const auto* held = err.get_if<StorageError::AlreadyLocked>()) {
    print_error_line("[Storage-Lock] " + held->message);
    out.toast = std::string(tr("⚠ In anderer Instanz geöffnet (Schreibschutz)"));
  } else {
    print_error_line("[Storage-Lock] Konnte Lock nicht erwerben: " + err.display());
  }
  set_autosave_disabled(autosave, true);
  mark_notebook_read_only(doc);
  return out;
}

void notebook_presence_status(const NotebookLock* lock, const ShareMarkerReader& read_share, bool& view_only,
                              Toast& toast, const Clock& clock) {
  if (!lock) return;
  const fs::path dir = lock->lock_path.parent_path();
  if (read_share) {
    if (std::optional<ShareInfo> share = read_share(dir); share && share->read_only) {
      view_only = true;
      set_toast(toast, format_named(tr("👥 {owner} hat dieses Notizbuch nur zum Ansehen geteilt"), {{"owner", share->owner_name}}),
                clock);
      return;
    }
  }
  if (lock->other_marker) {
    set_toast(toast,
              format_named(tr("Auch auf '{device}' geöffnet – Änderungen von beiden werden zusammengeführt"),
                           {{"device", lock->other_marker->device}}),
              clock);
  }
}

}  // namespace tavrin
