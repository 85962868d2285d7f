/*
 * Writes page snapshots as private files outside the notebook and, at another time, looks for such
 * files in given folders. Two paths end in the same writer, write_into. On the autosave path
 * write_recovery_copies saves the queued pages into one folder and then empties the queue; the
 * emergency path adds the document's pages, tries one folder after another and leaves the queue
 * alone. A folder is opened and checked once, and its files are then created relative to that
 * descriptor, so the folder that passed the checks is the one written to.
 */
#include "autosave/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include "model/snapshot.h"
#include "i18n/i18n.h"
#include "format/page_file.h"
#include "storage/error.h"
#include "storage/fs_ops.h"
#include "storage/paths.h"
#include "base/unique_fd.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A replaced copy is unlinked and made anew; someone planting the name again in between
// gets a few more tries before the write gives up.
constexpr int kCreateAttempts = 3;

void print_line(FILE* to, const std::string& line) {
  std::fputs(line.c_str(), to);
  std::fputc('\n', to);
}

using Fd = UniqueFd;

// The recovery folder, created when missing, opened without following a link, owned by this
// user and set to 0700.
Result<int, IoError> open_recovery_dir(const fs::path& dir) {
  // A bare relative name such as ".recovery" has no parent to create, and an empty path must not
  // reach create_dir_all.
  if (dir.has_parent_path()) {
    Status<IoError> parents = create_dir_all(dir.parent_path());
    if (!parents) return make_error(parents.error());
  }
  // EEXIST also comes back when the name is a plain file or a link; the open below rejects both
  // through O_DIRECTORY and O_NOFOLLOW.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return make_error(IoError::from_errno(errno));
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return make_error(IoError::from_errno(errno));
  struct stat st{};
  // Owner and mode are read from the descriptor, not the path, so a folder swapped in under the
  // same name after the open cannot pass for this one.
  if (::fstat(fd.get(), &st) != 0) return make_error(IoError::from_errno(errno));
  if (st.st_uid != ::geteuid()) return make_error(IoError::from_errno(EPERM));
  // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 both lead to fchmod
  // while an exact 0700 is left untouched.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return make_error(IoError::from_errno(errno));
  // Ownership of the descriptor passes to the caller, which must close it; write_into wraps it in
  // an Fd at once.
  return fd.release();
}

// write may take fewer bytes than asked, so the loop goes on from the count already done: of 100
// bytes with 60 taken, the next call offers the last 40. An interrupted call is repeated from the
// same place.
Status<IoError> write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(IoError::from_errno(errno));
    }
    done += static_cast<size_t>(n);
  }
  return Unit{};
}

// Creates `name` in the folder as a new file (0600, no link followed) holding the bytes; an
// existing entry of that name is unlinked first (a link goes, not what it points to).
Status<IoError> write_private_file(int dir_fd, const std::string& name, const std::string& bytes) {
  for (int attempt = 0;; ++attempt) {
    Fd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0) {
      Status<IoError> written = write_all(fd.get(), bytes);
      // A full disk or an I/O error may show up only at fsync or close, so both must succeed
      // before the copy counts as written. The descriptor is released into close so that the
      // destructor does not close the same number again.
      if (written && ::fsync(fd.get()) != 0) written = make_error(IoError::from_errno(errno));
      if (written && ::close(fd.release()) != 0) written = make_error(IoError::from_errno(errno));
      // A copy cut short (a full disk) would look like a note and hold nothing: it goes.
      if (!written) (void)::unlinkat(dir_fd, name.c_str(), 0);
      return written;
    }
    // With three attempts there are at most three opens and two unlinks: an entry still there at
    // attempt 2 ends the loop with EEXIST. Any other open error ends it at once.
    if (errno != EEXIST || attempt + 1 >= kCreateAttempts) return make_error(IoError::from_errno(errno));
    // ENOENT is fine here, since the name being gone is what the next attempt needs.
    if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) return make_error(IoError::from_errno(errno));
  }
}

// Page 7 at second 1000 gives "recovery_7_1000.json". The same page copied twice within one second
// gets the same name, and the later copy replaces the earlier. find_recovery_copies matches this
// prefix and ending, so the two must change together.
std::string recovery_file_name(uint64_t id, uint64_t secs) {
  return "recovery_" + std::to_string(id) + "_" + std::to_string(secs) + ".json";
}

// Call this only once the pending pages are copied or there are none, because it drops the
// snapshots. Jobs already sent (in_flight, unanswered) are not touched.
void reset_queue(Autosave& a) {
  a.pending_pages.clear();
  a.pending_manifest.reset();
  a.page_retries.clear();
  a.manifest_retry.reset();
  a.errors.clear();
  a.first_dirty.reset();
  a.last_dirty.reset();
  // Changes thrown away while the autosave was off were never copied: they keep the error.
  a.status = a.dropped_pages.empty() ? SaveStatus::Saved : SaveStatus::SaveError;
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

fs::path recovery_dir() {
  if (std::optional<fs::path> data = data_dir()) return *data / "recovery";
  // If the working directory cannot be determined, the path stays relative to ".", so the function
  // has a result in every case and does not throw for that reason.
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return (ec ? fs::path(".") : cwd) / ".recovery";
}

namespace {

// What one attempt at a folder wrote, and why it stopped when it did.
struct FolderWrite {
  // Filled even when error is set: these are the copies completed before the stop, which
  // write_emergency_copies needs in order to clean up later.
  std::vector<fs::path> written;
  std::optional<IoError> error;
};

// Stops at the first page that fails. The snapshots go first and their ids are remembered, so a
// document page with the same id is not written over them under the same file name.
FolderWrite write_into(const fs::path& dir, const std::map<uint64_t, PageData>& snapshots, const Document* doc,
                       uint64_t secs) {
  FolderWrite out;
  Result<int, IoError> opened = open_recovery_dir(dir);
  if (!opened) {
    out.error = opened.error();
    return out;
  }
  Fd dir_fd(*opened);
  std::set<uint64_t> done;
  auto write_one = [&](const PageData& page) -> bool {
    const std::string name = recovery_file_name(page.id, secs);
    Status<IoError> ok = write_private_file(dir_fd.get(), name, serialize_page_pretty(page));
    if (!ok) {
      out.error = ok.error();
      return false;
    }
    done.insert(page.id);
    out.written.push_back(dir / name);
    return true;
  };
  for (const auto& [id, snapshot] : snapshots) {
    if (!write_one(snapshot)) return out;
  }
  if (doc) {
    for (const Page& page : doc->pages) {
      if (done.count(page.id)) continue;  // the queued snapshot wins
      // queue_page_save refuses read-only pages, so without changed geometry such a page has
      // nothing unsaved to rescue.
      if (page.read_only && !page.geometry_dirty) continue;
      if (!write_one(snapshot_page(page))) return out;
    }
  }
  return out;
}

// The file system a folder is (or would be made) on: that of its nearest existing ancestor.
std::optional<dev_t> device_of(fs::path p) {
  // Climbs until stat succeeds: for /a/b/recovery with only /a present, the device of /a is
  // returned. The root is its own parent, which ends the climb there; a relative path whose parts
  // are all missing gives none.
  for (;;) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) return st.st_dev;
    if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
    p = p.parent_path();
  }
}

// An exhausted quota counts as full too, since another folder on the same file system would
// normally meet the same limit.
bool out_of_space(const IoError& e) { return e.os_code == ENOSPC || e.os_code == EDQUOT; }

}  // namespace

Result<std::vector<fs::path>, IoError> write_recovery_file(const std::map<uint64_t, PageData>& snapshots,
                                                           const Document* doc, const WallClock& clock) {
  FolderWrite w = write_into(recovery_dir(), snapshots, doc, clock.now().secs);
  if (w.error) return make_error(*w.error);
  return std::move(w.written);
}

std::vector<fs::path> emergency_export_dirs() {
  std::vector<fs::path> dirs{recovery_dir()};
  if (std::optional<fs::path> cache = cache_dir()) dirs.push_back(*cache / "recovery");
  if (std::optional<fs::path> home = home_dir()) dirs.push_back(*home / "tavrin-recovery");
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  // The temporary folder is shared between users, and open_recovery_dir refuses a folder owned by
  // someone else, so the user id keeps each user's folder apart.
  dirs.push_back(tmp / ("tavrin-recovery-" + std::to_string(::geteuid())));
  return dirs;
}

Result<EmergencyExport, IoError> write_emergency_copies(const std::map<uint64_t, PageData>& snapshots,
                                                        const Document& doc, const std::vector<fs::path>& dirs,
                                                        const WallClock& clock) {
  // Taken once, so the file names carry the same stamp whichever folder ends up holding them.
  const uint64_t secs = clock.now().secs;
  EmergencyExport out;
  std::vector<fs::path> left_behind;  // complete copies in folders that could not take them all
  std::vector<dev_t> full;
  std::optional<IoError> last_error;
  for (const fs::path& dir : dirs) {
    const std::optional<dev_t> dev = device_of(dir);
    // Say the first two folders are on one device and the third on another: when the first fails
    // with ENOSPC, the second is skipped without an entry in failed, and the third is tried. A
    // folder whose device is unknown is always tried.
    if (dev && std::find(full.begin(), full.end(), *dev) != full.end()) continue;  // no room there either
    FolderWrite w = write_into(dir, snapshots, &doc, secs);
    if (!w.error) {
      // One folder holds the whole export; the pieces elsewhere would only mislead.
      for (const fs::path& p : left_behind) (void)::unlink(p.c_str());
      out.dir = dir;
      out.paths = std::move(w.written);
      return out;
    }
    out.failed.push_back({dir, w.error->display()});
    if (dev && out_of_space(*w.error)) full.push_back(*dev);
    left_behind.insert(left_behind.end(), w.written.begin(), w.written.end());
    last_error = w.error;
  }
  // Reached without an error only when dirs is empty, because a folder is skipped only after
  // another has failed.
  if (!last_error) last_error = IoError::from_errno(ENOENT);
  return make_error(*last_error);
}

Status<IoError> write_recovery_copies(Autosave& a, const WallClock& clock) {
  if (!a.pending_pages.empty()) {
    // No document is passed, so only the queued pages are copied. With no page pending no folder
    // is touched, and a waiting manifest is dropped by the reset without a copy.
    Result<std::vector<fs::path>, IoError> copies = write_recovery_file(a.pending_pages, nullptr, clock);
    if (!copies) {
      print_line(stderr, "[Autosave] Recovery copy failed: " + copies.error().display());
      a.status = SaveStatus::SaveError;
      return make_error(copies.error());
    }
    for (const fs::path& p : *copies) print_line(stderr, "[Autosave] Recovery copy: " + p.string());
  }
  reset_queue(a);
  return Unit{};
}

Status<IoError> discard_pending_on_switch(Autosave& a, const fs::path& new_dir, const WallClock& clock) {
  // The flush comes first so that only what it could not save is left to copy. Its failure does
  // not stop the switch; only a failed copy does.
  Status<AutosaveError> flushed = flush_autosave(a);
  if (!flushed) {
    print_line(stderr, "[Autosave] Unsaved changes of '" + a.dir.string() +
                           "' dropped on notebook switch: " + join(flushed.error().messages, ", "));
  }
  Status<IoError> copied = write_recovery_copies(a, clock);
  if (!copied) return copied;
  // Must come last: dispatch_round sends each snapshot with the directory set at that moment, so
  // changing it while old pages are queued would write them into the new notebook.
  a.dir = new_dir;
  return Unit{};
}

std::vector<FoundRecoveryCopies> find_recovery_copies(const std::vector<fs::path>& dirs) {
  std::vector<FoundRecoveryCopies> out;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    FoundRecoveryCopies found{dir, {}};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // An error partway through the listing ends this folder only; the names found up to then are
      // still reported.
      if (ec) break;
      const std::string name = it->path().filename().native();
      // rfind with position 0 can match only at the start, so this is a prefix test. The id and
      // the seconds between prefix and ending are not checked.
      if (name.rfind("recovery_", 0) != 0 || !name.ends_with(".json")) continue;
      const std::optional<struct stat> st = lstat_path(it->path());
      if (!st || !S_ISREG(st->st_mode)) continue;
      found.names.push_back(name);
    }
    if (found.names.empty()) continue;
    std::sort(found.names.begin(), found.names.end());
    out.push_back(std::move(found));
  }
  return out;
}

std::optional<std::string> recovery_copies_notice(const std::vector<FoundRecoveryCopies>& found) {
  if (found.empty()) return std::nullopt;
  std::vector<std::string> parts;
  for (const FoundRecoveryCopies& f : found) {
    parts.push_back(format_named(tr("Wiederherstellungskopien gefunden: {count} in {dir}"),
                                 {{"count", uint64_t{f.names.size()}}, {"dir", f.dir}}));
  }
  return join(parts, "; ");
}

Result<std::vector<fs::path>, std::string> emergency_export(const Autosave& a, const Document& doc,
                                                            const WallClock& clock) {
  return emergency_export_to(a, doc, emergency_export_dirs(), clock);
}

Result<std::vector<fs::path>, std::string> emergency_export_to(const Autosave& a, const Document& doc,
                                                               const std::vector<fs::path>& dirs,
                                                               const WallClock& clock) {
  print_line(stdout, "[Shutdown] Starte Notfall-Export aller ungespeicherten Daten...");
  // Flushed so that the line is out before the blocking writes begin, even when standard output is
  // a pipe or a file.
  std::fflush(stdout);
  // Queued snapshots are passed along with the document because they take precedence over its page
  // of the same id.
  Result<EmergencyExport, IoError> copies = write_emergency_copies(a.pending_pages, doc, dirs, clock);
  if (!copies) {
    print_line(stderr, "[Recovery-Fehler] Konnte Notfall-Export nicht schreiben: " + copies.error().display());
    return make_error(format_named(tr("Notfall-Export fehlgeschlagen: {err}"), {{"err", io_error_text(copies.error())}}));
  }
  for (const auto& [dir, why] : copies->failed) {
    print_line(stderr, "[Recovery-Warnung] Kein Notfall-Export nach " + debug_quote(dir.string()) + ": " + why);
  }
  std::vector<std::string> quoted;
  for (const fs::path& p : copies->paths) quoted.push_back(debug_quote(p.string()));
  print_line(stderr, "[Recovery] Notfall-Export erfolgreich geschrieben (" + std::to_string(copies->paths.size()) +
                         " Dateien): [" + join(quoted, ", ") + "]");
  print_line(stdout, "[Recovery] Notfall-Export liegt in: " + copies->dir.string());
  std::fflush(stdout);
  return std::move(copies->paths);
}

}  // namespace tavrin
