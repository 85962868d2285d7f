// Recovery copies: when page changes cannot be saved into the notebook, each affected page is
// written as a stand-alone, indented page file "recovery_{id}_{secs}.json" into the recovery
// folder (data_dir()/recovery, or .recovery in the working directory without a data
// directory), where the user can find it. Nothing reads them back.
//
// The notes are private: the folder is made (or tightened to) 0700 and must belong to this
// user and not be a symbolic link, and every file is created new with O_EXCL | O_NOFOLLOW and
// mode 0600 inside it, so another local user can neither read them nor redirect them through a
// link planted in a shared working directory. A copy of the same name is replaced by
// unlinking it first, never by writing through it.
//
// Everything here runs on the UI thread with blocking file I/O.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "autosave/autosave.h"
#include "base/io_error.h"
#include "base/result.h"
#include "base/wall_clock.h"
#include "model/document.h"
#include "model/page_records.h"

namespace tavrin {

// data_dir()/recovery, else ./.recovery.
std::filesystem::path recovery_dir();

// Writes one recovery file per snapshot (in no particular order), then, when a document is
// given, one per page of it that has no snapshot and is writable (or read-only with changed
// geometry), loaded or not. All files of one call share the time stamp. Returns the paths in
// writing order, or the first error; files written before it stay.
Result<std::vector<std::filesystem::path>, IoError> write_recovery_file(const std::map<uint64_t, PageData>& snapshots,
                                                                        const Document* doc,
                                                                        const WallClock& clock = system_wall_clock());

// Writes the queue's pending pages as recovery copies ("[Autosave] Recovery copy: {path}" per
// file on standard error) and then resets the queue: nothing pending, no retries, no errors,
// no dirty times, status Saved. When writing fails ("[Autosave] Recovery copy failed: {}"),
// the queue keeps everything it had and the status becomes SaveError: the pages are neither
// saved nor copied, so nothing may claim they are. The error is returned.
Status<IoError> write_recovery_copies(Autosave& autosave, const WallClock& clock = system_wall_clock());

// Before another notebook takes the autosave's place: flush, report what could not be saved,
// write recovery copies of it, then point the autosave at the new directory. When the recovery
// copies fail, the old notebook's snapshots are still queued; they must not be written into
// the new notebook, so the directory stays and the error is returned: the caller keeps the
// current notebook.
Status<IoError> discard_pending_on_switch(Autosave& autosave, const std::filesystem::path& new_dir,
                                          const WallClock& clock = system_wall_clock());

// Where the emergency export may go, in the order tried: the recovery folder, then folders
// that are usually on other file systems, for when the data disk is full: the cache folder's
// "recovery", "tavrin-recovery" in the home folder, "tavrin-recovery-{uid}" in the temporary
// folder.
std::vector<std::filesystem::path> emergency_export_dirs();

struct EmergencyExport {
  std::filesystem::path dir;                 // the folder that holds every copy
  std::vector<std::filesystem::path> paths;  // in writing order
  std::vector<std::pair<std::filesystem::path, std::string>> failed;  // folders tried before, and why
};

// Writes every pending snapshot and every page of the document that is not read-only into the
// first of `dirs` that takes them all. A folder that fails keeps no file cut short; its whole
// copies are removed once a later folder took everything, and kept when none did. A folder on a
// file system already found full is skipped. The error is the last folder's.
Result<EmergencyExport, IoError> write_emergency_copies(const std::map<uint64_t, PageData>& snapshots,
                                                        const Document& doc,
                                                        const std::vector<std::filesystem::path>& dirs,
                                                        const WallClock& clock = system_wall_clock());

// The quit dialog's emergency export: every pending snapshot and every page of the document
// that is not read-only, as recovery files. Prints the start on standard output and the result
// on standard error; the autosave queue is not changed. On success the paths are returned (the
// caller ends the program); on failure the dialog's message "Notfall-Export fehlgeschlagen:
// {err}", translated.
// The folders of emergency_export_dirs are tried in turn: a line on standard error names each
// that failed, and standard output names the folder written.
Result<std::vector<std::filesystem::path>, std::string> emergency_export(const Autosave& autosave, const Document& doc,
                                                                         const WallClock& clock = system_wall_clock());
// The same over given folders.
Result<std::vector<std::filesystem::path>, std::string> emergency_export_to(
    const Autosave& autosave, const Document& doc, const std::vector<std::filesystem::path>& dirs,
    const WallClock& clock = system_wall_clock());

// The recovery copies that lie in one folder: the names of its files "recovery_{id}_{secs}.json"
// (regular files, not links), sorted.
struct FoundRecoveryCopies {
  std::filesystem::path dir;
  std::vector<std::string> names;
};

// The folders of `dirs` that hold recovery copies, in the order given; a folder that is
// missing or cannot be listed holds none.
std::vector<FoundRecoveryCopies> find_recovery_copies(const std::vector<std::filesystem::path>& dirs);

// What start-up tells of them: "Wiederherstellungskopien gefunden: {count} in {dir}" for each
// folder, joined by "; " (translated); none when there are none.
std::optional<std::string> recovery_copies_notice(const std::vector<FoundRecoveryCopies>& found);

}  // namespace tavrin
