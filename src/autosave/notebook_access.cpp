/*
 * Decides whether an opened notebook may be written, and reports who else has it open. Taking the
 * lock switches the autosave on; a failed lock or a view-only share switches it off and makes the
 * pages read-only. The status query later reads the share marker again from the lock's directory.
 */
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

}  // namespace

void mark_notebook_read_only(Document& doc) {
  doc.pages.mark_all_read_only();
}

NotebookLockOutcome lock_opened_notebook(const fs::path& dir, Document& doc, Autosave& autosave) {
  NotebookLockOutcome out;
  Result<NotebookLock, StorageError> lock = lock_notebook_dir(dir);
  if (lock) {
    out.lock = std::move(lock).value();
    // Must come before the share check, which may switch the autosave off again; in the reverse
    // order a view-only notebook would be saved.
    set_autosave_disabled(autosave, false);
    out.view_only_share = keep_view_only_share(dir, doc, autosave);
    return out;
  }
  const StorageError& err = lock.error();
  if (const auto* held = err.get_if<StorageError::AlreadyLocked>()) {
    print_error_line("[Storage-Lock] " + held->message);
    out.toast = std::string(tr("⚠ In anderer Instanz geöffnet (Schreibschutz)"));
  } else {
    // Other lock failures also end in read-only, but without a toast.
    print_error_line("[Storage-Lock] Konnte Lock nicht erwerben: " + err.display());
  }
  // Read-only pages alone would not hold back a manifest save; the switched-off autosave does.
  set_autosave_disabled(autosave, true);
  mark_notebook_read_only(doc);
  return out;
}

std::optional<ShareMarker> keep_view_only_share(const fs::path& dir, Document& doc, Autosave& autosave) {
  std::optional<ShareMarker> share = read_share_marker(dir);
  if (!share || !share->read_only) return std::nullopt;
  set_autosave_disabled(autosave, true);
  mark_notebook_read_only(doc);
  return share;
}

std::string view_only_share_notice(const std::string& owner_name) {
  return format_named(tr("👥 {owner} hat dieses Notizbuch nur zum Ansehen geteilt"), {{"owner", owner_name}});
}

std::optional<std::string> notebook_presence_status(const NotebookLock* lock, bool& view_only) {
  if (!lock) return std::nullopt;
  const fs::path dir = lock->lock_path.parent_path();
  // A view-only share takes precedence over another device's marker. The flag is only ever set
  // here, so the caller must initialise it.
  if (std::optional<ShareMarker> share = read_share_marker(dir); share && share->read_only) {
    view_only = true;
    return view_only_share_notice(share->owner_name);
  }
  if (!lock->other_marker) return std::nullopt;
  return format_named(tr("Auch auf '{device}' geöffnet – Änderungen von beiden werden zusammengeführt"),
                      {{"device", lock->other_marker->device}});
}

}  // namespace tavrin
