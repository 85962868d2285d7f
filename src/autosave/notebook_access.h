// Taking the lock of a notebook just opened, and the status shown after it.
//
// Without the lock another instance may be writing the same files, so this process must write
// nothing: the autosave is switched off and every page of the document is made read-only,
// placeholders included, so that pages loaded later stay read-only as well. Edits are then
// refused where they start instead of being queued and thrown away.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "autosave/autosave.h"
#include "model/document.h"
#include "storage/lock.h"
#include "storage/share_marker.h"

namespace tavrin {

struct NotebookLockOutcome {
  std::optional<NotebookLock> lock;  // none when it could not be taken
  std::optional<std::string> toast;  // the status message to show, translated; none: unchanged
  std::optional<ShareMarker> view_only_share;  // see keep_view_only_share
};

// Makes every page read-only, placeholders too.
void mark_notebook_read_only(Document& doc);

// A notebook in `dir` that another user shares with this one for viewing only (its marker says
// so): nothing may be changed in it, since the server takes no upload from this user, so the
// autosave is switched off and every page is read-only, as when the lock is held elsewhere; the
// owner's changes still arrive and are shown. None, and nothing changed, for any other notebook.
std::optional<ShareMarker> keep_view_only_share(const std::filesystem::path& dir, Document& doc, Autosave& autosave);

// Takes the lock of the opened notebook in `dir`. Success: the autosave is switched on, unless
// the notebook is a view-only share (keep_view_only_share).
// AlreadyLocked: "[Storage-Lock] {message}" on standard error and the toast "⚠ In anderer
// Instanz geöffnet (Schreibschutz)". Any other failure: "[Storage-Lock] Konnte Lock nicht
// erwerben: {}" and no toast. After a failure the autosave is switched off and the notebook is
// read-only (mark_notebook_read_only).
NotebookLockOutcome lock_opened_notebook(const std::filesystem::path& dir, Document& doc, Autosave& autosave);

// "👥 {owner} hat dieses Notizbuch nur zum Ansehen geteilt", translated and filled: shown when a
// view-only share is opened, and when something would change it.
std::string view_only_share_notice(const std::string& owner_name);

// The status message after opening, with the lock the caller holds; none without a lock. A share
// marker with read_only set turns on the view-only mode and says who shared the notebook;
// otherwise another device's open marker found by the lock is named.
std::optional<std::string> notebook_presence_status(const NotebookLock* lock, bool& view_only);

}  // namespace tavrin
